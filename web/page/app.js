// The app: the service worker keeps the page for offline use; a new
// version waits until the user reloads into it.

import { $ } from './common.js';

const UPDATE_CHECK_MS = 60 * 60 * 1000;
let reloading = false;

export function keepForOffline() {
  if (!('serviceWorker' in navigator) || window.location.protocol === 'file:') return;
  const workers = navigator.serviceWorker;
  workers.register('sw.js', { scope: './' }).then((registration) => {
    const offer = () => {
      if (registration.waiting && workers.controller) $('update').hidden = false;
    };
    offer();
    registration.addEventListener('updatefound', () => {
      const worker = registration.installing;
      if (worker) worker.addEventListener('statechange', offer);
    });
    setInterval(() => registration.update().catch(() => {}), UPDATE_CHECK_MS);
  }, () => {});
  // The first visit's worker takes the page over too; only a new version
  // the user asked for reloads it.
  workers.addEventListener('controllerchange', () => {
    if (reloading) window.location.reload();
  });
}
$('update-reload').addEventListener('click', async () => {
  reloading = true;
  const registration = await navigator.serviceWorker.getRegistration();
  if (registration && registration.waiting) {
    registration.waiting.postMessage('take-over');
  } else {
    window.location.reload();
  }
});
