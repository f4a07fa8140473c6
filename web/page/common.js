// What every part of the page shares: its elements by id, the notice line
// under the header, and counts in words.

export const $ = (id) => document.getElementById(id);

const notice = $('notice');

export function say(text) {
  notice.textContent = text;
  notice.hidden = text === '';
}

// A button of the page's own: `label` on it, `click` run when it is clicked.
export function button(label, click) {
  const made = document.createElement('button');
  made.type = 'button';
  made.textContent = label;
  made.addEventListener('click', click);
  return made;
}

export const count = (n, one, many) => `${n} ${n === 1 ? one : many}`;
