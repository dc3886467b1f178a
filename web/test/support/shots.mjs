// The screenshots of the page: one per program on its first example (CI keeps
// them), and README's, docs/web-page.png, which tools/screenshots.mjs writes
// and a browser test holds current.
import {settled} from './session.mjs';

// README's picture: a program whose run shows all the page's parts, on a list
// that makes a rotation.
export const README_SHOT = {program: 'value-avl-traced', list: '5 3 8 1 4 7 9 2 6 0'};
export const VIEWPORT = {width: 1280, height: 900};

// The whole page once `fragment` is shown and run, as PNG bytes.
export async function pageShot(session, fragment) {
  const page = await session.page(fragment, {viewport: VIEWPORT});
  await page.emulateMediaFeatures([{name: 'prefers-reduced-motion', value: 'reduce'}]);
  await settled(page);
  const png = await page.screenshot({fullPage: true, type: 'png'});
  await page.close();
  return Buffer.from(png);
}

export function fragmentOf({program, list}) {
  return `#program=${encodeURIComponent(program)}&list=${encodeURIComponent(list)}`;
}

// How far two PNG pictures differ, decoded by the browser of `page`: null when
// their sizes differ, else the share of pixels that differ visibly (any channel
// by more than 24 of 255), so that anti-aliasing alone does not count.
export async function pictureDifference(page, first, second) {
  return page.evaluate(
    async (a, b) => {
      const decode = async (base64) => {
        const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        const bitmap = await createImageBitmap(new Blob([bytes], {type: 'image/png'}));
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const context = canvas.getContext('2d');
        context.drawImage(bitmap, 0, 0);
        return context.getImageData(0, 0, bitmap.width, bitmap.height);
      };
      const [p, q] = await Promise.all([decode(a), decode(b)]);
      if (p.width !== q.width || p.height !== q.height) return null;
      let differing = 0;
      for (let i = 0; i < p.data.length; i += 4) {
        for (let c = 0; c < 3; c++) {
          if (Math.abs(p.data[i + c] - q.data[i + c]) > 24) {
            differing++;
            break;
          }
        }
      }
      return differing / (p.width * p.height);
    },
    first.toString('base64'),
    second.toString('base64'),
  );
}
