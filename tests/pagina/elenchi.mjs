// Lists given to the program: the page's word list and the user's own
// files, read in blocks, empty, unreadable, larger than memory, and how
// the time grows with a list.
import { T, E, SEL, SCHERMO, RIGA_DI_STATO, ANNUNCIO, SCATOLA, LISTE, Visto, conUnFile, carica, cerca, CASA,
	lettura, datoInParte, ID, OSSERVA }
	from "./comune.mjs";
import { truncateSync } from "node:fs";
import path from "node:path";
import { Salta, elencoDiCoppie, tempoDelSelettore } from "../navigatori.mjs";

async function elencoDiParole(s) {
	await s.alPrompt();
	await s.vale(LISTE, "false,false", "the list button and picker at the first prompt");
	await s.s.clicca(SEL.elenco);
	await s.attendi(`${SCHERMO}.endsWith(${JSON.stringify(T.PRIMA)})`, "the word list did not lead to the lookup prompt");
	await s.vale(LISTE, "true,true", "the list button and picker after the list");
	// Read out after the list: the last two lines, not a prompt a pair.
	await s.vale(ANNUNCIO, "Ricerca nel dizionario\n" + T.PRIMA.trim(), "read out after the list");
	const prima = await s.schermo();
	const parole = ["acqua", "città", "perché"];
	for (const p of parole)
		await s.riga(p);
	await s.schermoÈ(prima + cerca(parole.map(p => [p, T.ELENCO[p]])));
	await s.vale(ANNUNCIO, T.TRADUZIONE + T.ELENCO["perché"] + "\n" + T.ALTRA.trim(), "read out after perché");
}

// The picker, which a user reaches first, hands the focus to the box and is
// emptied once it has handed the list over.
async function elencoProprio(s, byte, traduzione, utf8 = true) {
	await s.alPrompt();
	await s.valuta(`${E.file}.focus()`);
	await s.elenco(byte);
	const caricato = carica() + T.TRADUZIONE + T.PAROLA + T.RICERCA + T.PRIMA;
	await s.schermoÈ(caricato, "the screen after the list");
	await s.vale(`document.activeElement.id + ' ' + ${E.file}.value`, ID.riga + " ",
		"the focus, and the picker's value, after the list");
	// A list not in UTF-8 is given as it is, and the page says once that its
	// accented words will not match what is typed here.
	await s.vale(RIGA_DI_STATO, utf8 ? "" : T.PAGINA_NON_UTF8.replace("%s", "elenco.txt"), "the status line after the list");
	await s.riga("casa");
	await s.schermoÈ(caricato + cerca([["casa", traduzione]]));
}

// 30 pairs and no final *: the list's prompts stand on one line, and what
// is read out is the prompt that waits, once.
async function elencoSenzaFine(s) {
	await s.alPrompt();
	await s.elenco(elencoDiCoppie(30).subarray(0, -2));
	await s.schermoÈ(carica() + (T.TRADUZIONE + T.PAROLA).repeat(30), "the screen after the list");
	await s.vale(ANNUNCIO, T.PAROLA.trim(), "read out after the list");
}

// A file chosen, lines typed and the end button while it is read: the
// program gets the file, then the lines, then the end.  The test holds the
// file's read until all that is done.
async function fileInLettura(s) {
	await s.alPrompt();
	await s.valuta(`(() => {
		const leggi = Blob.prototype.arrayBuffer;
		Blob.prototype.arrayBuffer = function () {
			return new Promise(fatto => { window.rilascia = () => fatto(leggi.call(this)); });
		};
	})()`);
	await s.elenco(Buffer.from("casa house\ncane dog\n"));
	await s.vale("typeof window.rilascia", "function", "the page reading the file (with arrayBuffer)");
	await s.vale(RIGA_DI_STATO, lettura("elenco.txt", 0), "the status line while the file is read");
	await s.vale(LISTE, "true,true", "the list button and picker while the file is read");
	await s.valuta(`${E.riga}.focus()`);
	for (const r of ["*", "cane"]) {
		await s.s.scrivi(r);
		await s.s.tasto("Invio");
	}
	// The lines typed wait, and say so, unechoed: each is echoed at the
	// prompt it answers, after what the list made the program write.
	await s.vale(`${SCHERMO} + ' ' + ${RIGA_DI_STATO}`, carica() + " " + lettura("elenco.txt", 0, 2),
		"the screen and the status line, two lines typed while the file is read");
	await s.s.clicca(SEL.fine);
	// The input has ended; the run has not, until the program has.
	await s.vale(`${E.nuova}.disabled + ' ' + ${RIGA_DI_STATO}`,
		"true " + lettura("elenco.txt", 0, 2), "the new run's button, and the status line, while the file is read");
	await s.valuta("window.rilascia()");
	await s.schermoÈ(carica() + (T.TRADUZIONE + T.PAROLA).repeat(2) + "*\n" + T.RICERCA + T.PRIMA + "cane\n" +
		T.TRADUZIONE + "dog\n" + T.ALTRA);
	await s.finita(0);
}

// A file chosen in a dialog comes while the dialog's window is active (the
// page told so here through hasFocus()).  The box takes the focus, the
// lists' controls are disabled once the page's window is active again, not
// before; meanwhile they give nothing.  What the file makes the program
// write is read out 1000 ms (DOPO_IL_FIUME in web/limiti.js) after that
// focus at the soonest, for a screen reader to say the focus first,
// whether the file was read before (a short one) or, `dopo`, after it: the
// test then holds the file's read till the box has the focus.
async function fileDaUnaFinestra(s, dopo) {
	await s.alPrompt();
	await s.valuta(`(() => {
		const leggi = Blob.prototype.arrayBuffer;
		if (${dopo})
			Blob.prototype.arrayBuffer = function () {
				return new Promise(fatto => { window.rilascia = () => fatto(leggi.call(this)); });
			};
		const t = window.tempi = {};
		${E.riga}.addEventListener("focus", () => { t.fuoco = performance.now(); });
		new MutationObserver(() => { t.annuncio = performance.now(); })
			.observe(${E.annuncio}, { childList: true, characterData: true, subtree: true });
		${E.file}.focus();
		window.attiva = false;
		document.hasFocus = () => window.attiva;
	})()`);
	await s.elenco(Buffer.from("casa house\n*\n"));
	const caricato = carica() + T.TRADUZIONE + T.PAROLA + T.RICERCA + T.PRIMA;
	if (dopo)
		await s.vale("typeof window.rilascia", "function", "the page reading the file (with arrayBuffer)");
	else
		await s.schermoÈ(caricato, "the screen after the file");
	await s.valuta(`${E.elenco}.click()`);
	await s.elenco(Buffer.from("cane dog\n"), "altro.txt");
	await s.vale(`[document.activeElement.id, ${LISTE}, ${SCHERMO}, ${ANNUNCIO}].join(" | ")`,
		[ID.file, "false,false", dopo ? carica() : caricato, T.CARICA.trim().split("\n").pop() + "\n" + T.PAROLA.trim()]
			.join(" | "), "the focus, the lists' controls, the screen and the read-out, after the word list's " +
		"button and a second file, while the window is not active");
	await s.valuta("(window.attiva = true, window.dispatchEvent(new Event('focus')))");
	await s.vale(`document.activeElement.id + ' ' + ${LISTE}`, ID.riga + " true,true",
		"the focus, and the list button and picker, once the window is active");
	if (dopo)
		await s.valuta("window.rilascia()");
	await s.schermoÈ(caricato, "the screen after the file");
	await s.vale(ANNUNCIO, T.RICERCA.trim().split("\n").pop() + "\n" + T.PRIMA.trim(), "read out after the file");
	await s.vale("tempi.annuncio - tempi.fuoco >= 995 || [tempi.fuoco, tempi.annuncio].join()", true,
		"the box's focus, and the read-out after it, by the page's clock");
	await s.riga("casa");
	await s.schermoÈ(caricato + cerca([["casa", "house"]]));
}

async function elencoVuoto(s) {
	await s.alPrompt();
	await s.elenco(new Uint8Array(0));
	for (const r of ["casa house", "*", "casa"])
		await s.riga(r);
	await s.schermoÈ(CASA + cerca([["casa", "house"]]));
	await s.vale(LISTE, "true,true", "the list button and picker after the empty list and a line");
}

// A chosen file that cannot be read (one removed after it was chosen, say),
// made so by its read failing in the page: the page says so, gives the
// program nothing, and the run goes on.
async function fileIlleggibile(s) {
	await s.alPrompt();
	await s.valuta("Blob.prototype.arrayBuffer = () => Promise.reject(new DOMException('letto no', 'NotReadableError'))");
	await s.elenco(Buffer.from("casa città\n*\n"));
	const avviso = T.PAGINA_NON_LEGGIBILE.replace("%s", "elenco.txt");
	await s.vale(RIGA_DI_STATO, avviso, "the status line");
	await s.schermoÈ(T.CARICA + T.PAROLA + avviso + "\n");
	// The notice stands after the prompt, which still waits for its word.
	await s.valuta(`${E.riga}.focus()`);
	await s.s.scrivi("casa house");
	await s.s.tasto("Invio");
	s.dopo = (T.CARICA + T.PAROLA + avviso + "\ncasa house\n").length;
	// The status line has read the notice out; the live region does not again.
	await s.alPrompt();
	await s.vale(ANNUNCIO, T.PAROLA.trim(), "read out after the next line");
	for (const r of ["*", "casa"])
		await s.riga(r);
	await s.schermoÈ(T.CARICA + T.PAROLA + avviso + "\ncasa house\n" + T.TRADUZIONE + T.PAROLA + "*\n" + T.RICERCA +
		T.PRIMA + cerca([["casa", "house"]]));
}

// Memory runs out while a chosen list is given, in a program with 64 MiB
// of its own: the program's own line, its status, and how much of the
// file it had.
async function memoriaEsaurita(s) {
	if (!T.PROGRAMMA_64MIB)
		throw new Salta(T.SENZA_64MIB);
	await s.alPrompt();
	const lista = elencoDiCoppie(4000000);
	await s.elenco(lista);
	const parte = datoInParte(lista.length);
	await s.finita(1, parte, 60000);
	await s.vale(`${SCHERMO}.endsWith(${JSON.stringify(T.MEMORIA_ESAURITA)}) || ${SCHERMO}.slice(-200)`, true,
			"the screen's end");
}

// A big list: the page stays with the user while the program loads it.  The
// status line tells how much of it has been given, a line typed meanwhile
// shows at once, and Ctrl-C stops the run before the list is through.
async function elencoGrande(s) {
	await s.alPrompt();
	const lista = elencoDiCoppie(4000000);
	await s.elenco(lista);
	const stato = `/^${lettura("elenco.txt", 0).replace(" 0 %", " ([1-9][0-9]?) %")}$/.test(${RIGA_DI_STATO})`;
	await s.vale(stato, true, "the status line, some of the list given");
	// Keys typed meanwhile show at once, while the list is still given.
	await s.valuta(`${E.riga}.focus()`);
	await s.s.scrivi("abc");
	await s.vale(`${SCATOLA} === "abc" && ${stato}`, true, "the box, typed into while the list is given");
	await s.s.ctrl("c");
	// What the program wrote before the stop stays, and its lookup never
	// began; the status line says how much of the list it had.
	const parte = datoInParte(lista.length);
	await s.finita(130, parte);
	await s.vale(`(${SCHERMO}.endsWith("abc^C\\n") && !${SCHERMO}.includes(${JSON.stringify(T.RICERCA)})) || ${SCHERMO}.slice(-200)`,
			true, "the screen's end after Ctrl-C");
}

// Milliseconds from the picker's change to the lookup prompt, for a list of
// `coppie` pairs, measured in the page.
async function tempoDiCaricamento(s, coppie) {
	await s.apri();
	return conUnFile(elencoDiCoppie(coppie), file => tempoDelSelettore(s.s, file, T.PRIMA));
}

// Four times the list takes less than eight times as long: a screen laid
// out again at each write of the program grows with the square.
const PICCOLO = 40000, GRANDE = 160000, MARGINE = 8;
async function crescita(s) {
	const piccolo = await tempoDiCaricamento(s, PICCOLO);
	const grande = await tempoDiCaricamento(s, GRANDE);
	console.log(`  ${PICCOLO} pairs ${piccolo.toFixed(0)} ms, ${GRANDE} pairs ${grande.toFixed(0)} ms: ` +
		`${(grande / piccolo).toFixed(2)}x`);
	if (grande > MARGINE * Math.max(piccolo, 50))
		throw new Visto(`${GRANDE} pairs took ${(grande / piccolo).toFixed(1)} times as long as ${PICCOLO}` +
			` (${grande.toFixed(0)} against ${piccolo.toFixed(0)} ms), more than ${MARGINE} times`);
	// It keeps exactly its scrollback, and what came last.
	const schermo = await s.schermo();
	if (schermo.length !== T.PAGINA_SCROLLBACK || !schermo.endsWith(T.PAROLA + T.RICERCA + T.PRIMA))
		throw new Visto(`the screen after ${GRANDE} pairs holds ${schermo.length} characters, not ` +
			`${T.PAGINA_SCROLLBACK}, and ends ` + JSON.stringify(schermo.slice(-120)));
}

// A big list is given as the program reads it: never more than AVANTI
// blocks and one more ahead of what it has read, the status
// line's percentage moving and never past what it has read, and blank
// once it has read all.
async function elencoAlPasso(s) {
	await s.alPrompt();
	await s.valuta(OSSERVA);
	const lista = elencoDiCoppie(4000000);
	await s.elenco(lista);
	await s.attendi(`${SCHERMO}.endsWith(${JSON.stringify(T.PRIMA)})`, "the list did not lead to the lookup prompt", 120000);
	const o = await s.valuta("window.osservato");
	// A block goes while less than AVANTI are ahead: with the end of a line
	// that the block before held back.
	const limite = (T.PAGINA_AVANTI + 1) * T.PAGINA_BLOCCO_FILE + lista.indexOf(10) + 1;
	if (o.avantiMassimo > limite)
		throw new Visto(`the page gave ${o.avantiMassimo} bytes ahead of what the program had read, more than ${limite}`);
	const percentuali = o.stati.map(([testo, letti]) => [/ (\d+) %/.exec(testo), letti]).filter(([p]) => p)
		.map(([p, letti]) => [Number(p[1]), letti]);
	const avanti = percentuali.find(([p, letti]) => p > Math.floor(100 * letti / lista.length));
	if (avanti)
		throw new Visto(`the status line said ${avanti[0]} % when the program had read ${avanti[1]} of ${lista.length} bytes`);
	const diverse = new Set(percentuali.map(([p]) => p)).size;
	if (diverse < 5)
		throw new Visto(`the status line's percentage took ${diverse} values while the list was read: ` +
			JSON.stringify(o.stati.slice(0, 10)));
	await s.vale(RIGA_DI_STATO, "", "the status line once the list is read");
}

// A list cut short on disk while it is read, a real file in each engine:
// the page gives its whole lines up to where it could be read, says how
// much the program had and that the rest could not be read, and the line
// typed next is a line of its own.  The test holds the page's reads until
// the file is cut after its first block and a thousand bytes.
async function fileTagliato(s) {
	await s.alPrompt();
	await s.valuta(`(() => {
		const leggi = Blob.prototype.arrayBuffer, attese = window.attese = [];
		Blob.prototype.arrayBuffer = function () {
			return new Promise(fatto => attese.push(() => fatto(leggi.call(this))));
		};
		window.rilascia = () => attese.shift()();
		window.rilasciaTutto = () => {
			Blob.prototype.arrayBuffer = leggi;
			for (const a of attese.splice(0))
				a();
		};
	})()`);
	const lista = elencoDiCoppie(1000000), riga = lista.indexOf(10) + 1;
	await s.elenco(lista);
	await s.attendi("window.attese.length === 1", "the page did not read the file");
	await s.valuta("window.rilascia()");
	await s.attendi("window.attese.length === 1", "the page did not read the file's second block");
	truncateSync(path.join(s.cartella, "elenco.txt"), T.PAGINA_BLOCCO_FILE + 1000);
	await s.valuta("window.rilasciaTutto()");
	const avviso = new RegExp("^" + T.PAGINA_LETTO_IN_PARTE.replace(/[().]/g, "\\$&").replace("%s", "elenco\\.txt")
		.replace("%d", "(\\d+)").replace("%d", lista.length) + "$");
	await s.attendi(`${avviso}.test(${RIGA_DI_STATO})`, async () => "the status line says " +
		JSON.stringify(await s.valuta(RIGA_DI_STATO)));
	const testo = await s.valuta(RIGA_DI_STATO), dati = Number(avviso.exec(testo)[1]);
	// As far as the engine could read: its first block, or a thousand bytes more.
	if (dati % riga || dati < T.PAGINA_BLOCCO_FILE - riga || dati > T.PAGINA_BLOCCO_FILE + 1000)
		throw new Visto(`the program had ${dati} bytes, not whole lines of the first ${T.PAGINA_BLOCCO_FILE + 1000}`);
	// The notice stands after the prompt, which still waits for its word.
	// The screen holds its whole scrollback: each line waits for its
	// answer at the screen's end.
	let atteso = T.PAROLA + testo + "\n";
	await s.attendi(`${SCHERMO}.endsWith(${JSON.stringify(atteso)})`, async () => "the screen does not end with " +
		"the notice: " + JSON.stringify((await s.schermo()).slice(-200)));
	for (const [r, risposta] of [["casa house", T.TRADUZIONE + T.PAROLA], ["*", T.RICERCA + T.PRIMA],
		["casa", T.TRADUZIONE + "house\n" + T.ALTRA], ["parola000000", T.TRADUZIONE + "word000000\n" + T.ALTRA]]) {
		await s.valuta(`${E.riga}.focus()`);
		await s.s.scrivi(r);
		await s.s.tasto("Invio");
		atteso += r + "\n" + risposta;
		await s.attendi(`${SCHERMO}.endsWith(${JSON.stringify(atteso)})`, async () => "the screen after " + r +
			" ends " + JSON.stringify((await s.schermo()).slice(-atteso.length - 40)));
	}
}

// name, case, the page to open (null: the case opens it), the tab's kind
export const CASI = [
	["l'elenco di parole, poi acqua, città e perché", elencoDiParole],
	["un elenco proprio in UTF-8", s => elencoProprio(s, Buffer.from("casa città\n*\n", "utf-8"), "città")],
	["un elenco proprio in Latin-1: dato com'è, e la pagina dice che non è UTF-8",
		s => elencoProprio(s, Buffer.from("casa città\n*\n", "latin1"), "citt\ufffd", false)],
	["un elenco proprio vuoto", elencoVuoto],
	["un elenco proprio senza * finale: si legge un prompt", elencoSenzaFine],
	["un file scelto che non si legge", fileIlleggibile],
	["un file tagliato mentre si legge: le sue righe intere, e l'avviso di quanto ne ha avuto", fileTagliato],
	["un file scelto, poi righe scritte e il bottone di fine, mentre si legge", fileInLettura],
	["un file scelto da una finestra di dialogo, letto prima che la pagina torni attiva: " +
		"il fuoco alla casella quando lo è, e la lettura dopo il fuoco", s => fileDaUnaFinestra(s, false)],
	["un file scelto da una finestra di dialogo, letto dopo: la lettura dopo il fuoco", s => fileDaUnaFinestra(s, true)],
	// As the page says beside the picker: the bytes as they are.
	["un elenco proprio con il BOM, che resta alla prima parola",
		s => elencoProprio(s, Buffer.from("\ufeffcasa città\n*\n", "utf-8"), null)],
	["un elenco grande: il file dato a blocchi, i tasti subito, e Ctrl-C lo ferma", elencoGrande],
	["un elenco grande dato al passo del programma, con la percentuale vera", elencoAlPasso],
	["un elenco più grande della memoria: la riga del programma, e quanto ne ha avuto", memoriaEsaurita,
		"poca-memoria.html"],
	["il tempo cresce con l'elenco, non col suo quadrato", crescita, null],
];
