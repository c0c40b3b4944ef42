// What the page's cases share: the texts they compare against, which
// tests/pagina.py hands the runner as JSON on its standard input; the
// page's elements, each named once; and the screens a dialogue leaves.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { osserva } from "../navigatori.mjs";

export const T = JSON.parse(readFileSync(0, "utf-8"));
export const [MOTORE, PAGINA] = process.argv.slice(2);
export const PROMPT = [T.PAROLA, T.TRADUZIONE, T.PRIMA, T.ALTRA];
export const dorme = ms => new Promise(fatto => setTimeout(fatto, ms));

// The page's elements by their ids, the one place that names them: E, as
// expressions in the page; SEL, as selectors for the drivers.
export const ID = {
	schermo: "uscita", riga: "ingresso", modulo: "riga", stato: "stato", annuncio: "annuncio",
	fine: "fine", ferma: "ferma", elenco: "elenco", file: "file", nuova: "nuova", salva: "salva", tasti: "tasti",
};
export const E = Object.fromEntries(Object.entries(ID).map(([nome, id]) => [nome, `document.getElementById('${id}')`]));
export const SEL = Object.fromEntries(Object.entries(ID).map(([nome, id]) => [nome, "#" + id]));
export const SCHERMO = `${E.schermo}.textContent`;
export const STATO = "document.body.dataset.stato";
export const RIGA_DI_STATO = `${E.stato}.textContent`;
// What is read out: the no-break space that tells two read-outs apart is
// said by no voice (web/annuncio.js).
export const ANNUNCIO = `${E.annuncio}.textContent.trim()`;
export const SCATOLA = `${E.riga}.value`;
// The lists are offered first, as `cat LIST -` gives one: not once
// something is typed.
export const LISTE = `[${E.elenco}, ${E.file}].map(e => e.disabled).join()`;

// What the page hands its worker and the worker says the program has
// read, seen in window.osservato (navigatori.mjs), with the status line.
export const OSSERVA = osserva(RIGA_DI_STATO);

// What a check saw, where it is not what was due: the runner shows its
// message alone, without a stack.
export class Visto extends Error {}

// What `fai` returns for a file elenco.txt that holds `byte`, gone after.
export async function conUnFile(byte, fai) {
	const cartella = mkdtempSync(path.join(tmpdir(), "elenco-"));
	const file = path.join(cartella, "elenco.txt");
	writeFileSync(file, byte);
	try {
		return await fai(file);
	} finally {
		rmSync(cartella, { recursive: true, force: true });
	}
}

// The screens a dialogue leaves: pairs loaded, words looked up.
export const carica = (...righe) => T.CARICA + T.PAROLA + righe.map(r => r + "\n" + T.TRADUZIONE + T.PAROLA).join("");
export const cerca = risposte => risposte.map(([parola, traduzione]) => parola + "\n" +
	(traduzione === null ? T.NON_TROVATO : T.TRADUZIONE + traduzione + "\n") + T.ALTRA).join("");
export const CASA = carica("casa house") + "*\n" + T.RICERCA + T.PRIMA;
export const lettura = (nome, percento, righe = 0) => T.PAGINA_IN_LETTURA.replace("%s", nome).replace("%d", percento)
	.replace("%%", "%") + (righe ? T.PAGINA_RIGHE_IN_ATTESA.replace("%d", righe) : "");
// The status line's word on a file cut short, as a regular expression's text.
export const datoInParte = totale => T.PAGINA_DATO_IN_PARTE.replace("%s", "elenco\\.txt").replace("%d", "[1-9][0-9]*")
	.replace("%d", totale).replace(/\.$/, "\\.");
