import type { Plugin } from 'vite';
import { EXPECTED_FONTS } from './checkBuildOutput.ts';

// The popover's window is shown only once its page has sent its height, and
// the page sends it only once every face has loaded (src/faces.ts), since text
// laid out in a fallback face would change the height the moment the window
// appears. A face named only by the stylesheet is fetched when the script asks
// for it, after the entry script has been fetched, compiled and run; named in
// the page's head, all seven are fetched while the script is.

/** The faces among the files of a build, in the order of EXPECTED_FONTS. */
function faceFiles(files: readonly string[]): string[] {
  return EXPECTED_FONTS.flatMap((font) =>
    files.filter((file) => file.endsWith('.woff2') && file.startsWith(`assets/${font}-`)),
  );
}

export function preloadFaces(): Plugin {
  return {
    name: 'halyx-preload-faces',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, context) {
        return faceFiles(Object.keys(context.bundle ?? {})).map((file) => ({
          tag: 'link',
          // Fonts are fetched in CORS mode; a preload without crossorigin
          // would be fetched a second time for the face.
          attrs: { rel: 'preload', as: 'font', type: 'font/woff2', crossorigin: true, href: `/${file}` },
          injectTo: 'head',
        }));
      },
    },
  };
}
