// The address: ?fast, ?seed=N and ?calm as the desktop program's options.

export const CALM_SETTING = 'brintle-calm'; // '1' on, '0' off: the page's own control

function storedCalm() {
  try {
    return window.localStorage.getItem(CALM_SETTING);
  } catch (error) {
    return null; // no storage for this page: no choice remembered
  }
}

// Calm (no flashing colours) as the user wants it: a link may turn it on
// (?calm, ?calm=1) but never off; the page's control, remembered by the
// browser, is the user's own word; else the system's reduced motion.
export function calmWanted(query) {
  if (query.has('calm') && ['', '1'].includes(query.get('calm'))) return true;
  const stored = storedCalm();
  if (stored === '1' || stored === '0') return stored === '1';
  return window.matchMedia('(prefers-reduced-motion: reduce)').matches;
}

export function argumentsOf(search) {
  const query = new URLSearchParams(search);
  const args = [];
  if (query.has('fast')) args.push('--fast');
  if (query.has('seed')) {
    // A control character (a NUL above all, which would end the argument
    // early) is passed escaped, as the address gives it: no seed either
    // way, and the refusal shows what was given.
    const seed = query.get('seed');
    args.push('--seed', /[\0-\x1f\x7f]/.test(seed) ? encodeURIComponent(seed) : seed);
  }
  if (calmWanted(query)) args.push('--calm');
  return args;
}
