// Stand-in until the real page is built: asks for the state once and shows it.
const root = document.getElementById('app');
const bridge = window.nativeBridge;
if (root && bridge) {
  bridge.core.invoke('initialize').then(
    (reply) => { root.textContent = 'Ostrivan Halvek: ' + JSON.stringify(reply).slice(0, 200); },
    (error) => { root.textContent = 'Ostrivan Halvek: ' + error; });
}
