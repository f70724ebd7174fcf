// Entry module: creates the page's one store, router and native-side wrapper
// when the script is evaluated, and starts the page once the document has loaded.
import './styles.css';
import { BackendApi } from './api.js';
import { Store } from './store.js';
import { Router, ROUTES } from './router.js';
import { startPage } from './app.js';

const api = new BackendApi(window);
const store = new Store();
const router = new Router(ROUTES, '/', window);

document.addEventListener('DOMContentLoaded', () => {
  startPage(document, { store, router, api });
});
