// Where the page's script starts, the last of its parts: in the page, the
// page; in the worker made of the same script, the program's side.  The
// page defines PROGRAMMA and ELENCO, the program and the word list in
// base64, before the parts.
import { Pagina } from "./pagina.js";
import { lavoratore } from "./programma.js";

function avvio() {
	if (typeof document === "undefined")
		lavoratore();
	else
		new Pagina(document, document.currentScript, PROGRAMMA, ELENCO).avvia();
}

avvio();
