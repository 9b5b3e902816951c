// A face is fetched when a layout first needs it, and a page whose window
// is not mapped yet (the popover's, until it has sent its height) takes the
// fetched face in only once it is shown. Its first layout would be set in
// the fallback face, and its height would change the moment the window
// appears. So every face of the stylesheet is asked for as the script
// starts, which is also well before the first layout.

function loadEveryFace(): Promise<void> {
  const fonts = typeof document === 'undefined' ? undefined : (document.fonts as FontFaceSet | undefined);
  if (fonts === undefined) {
    return Promise.resolve();
  }
  const loads: Promise<FontFace>[] = [];
  fonts.forEach((face) => loads.push(face.load()));
  // A face that fails leaves its text in the fallback face; that is still
  // the height to send.
  return Promise.allSettled(loads).then(() => undefined);
}

let settled = false;

/** Resolves once every face of the page has loaded or failed. */
export const facesSettled: Promise<void> = loadEveryFace().then(() => {
  settled = true;
});

/** Whether text is laid out in the faces it will keep. */
export function facesAreSettled(): boolean {
  return settled;
}
