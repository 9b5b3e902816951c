// A face is fetched when a layout first needs it, and a page whose window
// is not mapped yet (the popover's, until it has sent its height) takes the
// fetched face in only once it is shown. Its first layout would be set in
// the fallback face, and its height would change the moment the window
// appears. So every face of the stylesheet is asked for as the script
// starts, which is also well before the first layout.

// WebKit can start the page's module script before the stylesheet that
// declares the faces is in, and until then the page has no faces to ask for.
function stylesheetsLoaded(): Promise<void> {
  const pending = [...document.querySelectorAll<HTMLLinkElement>('link[rel="stylesheet"]')].filter(
    (link) => link.sheet === null,
  );
  return Promise.all(
    pending.map(
      (link) =>
        new Promise<void>((resolve) => {
          link.addEventListener('load', () => resolve(), { once: true });
          link.addEventListener('error', () => resolve(), { once: true });
        }),
    ),
  ).then(() => undefined);
}

async function loadEveryFace(): Promise<void> {
  if (typeof document === 'undefined' || (document.fonts as FontFaceSet | undefined) === undefined) {
    return;
  }
  await stylesheetsLoaded();
  const loads: Promise<FontFace>[] = [];
  document.fonts.forEach((face) => loads.push(face.load()));
  // A face that fails leaves its text in the fallback face; that is still
  // the height to send.
  await Promise.allSettled(loads);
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
