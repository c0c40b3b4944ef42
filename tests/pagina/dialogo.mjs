// The dialogue as a terminal has it: the README's session, the end of
// input by key and by button, a new run below the last, Ctrl-C and the
// stop button, and leaving the page.
import { T, dorme, E, SEL, STATO, RIGA_DI_STATO, SCATOLA, LISTE, carica, cerca, CASA, ID, SCHERMO } from "./comune.mjs";

export async function sessioneDelLeggimi(s) {
	const [prima, ...altre] = T.LEGGIMI_RIGHE;
	await s.riga(prima);
	await s.vale(LISTE, "true,true", "the list button and picker disabled after a line");
	for (const r of altre)
		await s.riga(r);
	await s.schermoÈ(T.LEGGIMI_SCHERMO);
	await s.finita(0);
}

// Ended at the loading prompt: the program goes to its lookup, which the
// end of input ends too.
async function fineSuRigaVuota(s, fine) {
	await s.riga("casa house");
	await s.alPrompt();
	await fine(s);
	await s.schermoÈ(carica("casa house") + T.RICERCA + T.PRIMA);
	await s.finita(0);
}

async function ctrlDDopoUnaParola(s) {
	await s.riga("casa house");
	await s.riga("*");
	await s.riga("ca", false);
	await s.s.ctrl("d");
	await s.vale(SCATOLA, "", "the box after Ctrl-D");
	await s.s.scrivi("sa");
	await s.s.tasto("Invio");
	await s.schermoÈ(CASA + "ca" + cerca([["sa", "house"]]));
}

async function bottoneDopoUnaParola(s) {
	await s.riga("casa house");
	await s.riga("*");
	await s.riga("casa", false);
	await s.s.clicca(SEL.fine);
	await s.schermoÈ(CASA + "casa" + T.TRADUZIONE + "house\n" + T.ALTRA);
	await s.vale(SCATOLA, "", "the box after the button");
	await s.finita(0);
}

// A new run goes on below the run before, under the page's own line.
async function nuovaEsecuzione(s) {
	await s.riga("casa house");
	await s.riga("*");
	await s.riga("casa");
	await s.alPrompt();
	await s.s.ctrl("d");
	await s.finita(0);
	const prima = CASA + cerca([["casa", "house"]]) + "\n" + T.PAGINA_NUOVA + "\n";
	await s.s.clicca(SEL.nuova);
	s.dopo = prima.length;
	await s.schermoÈ(prima + T.CARICA + T.PAROLA, "the new run");
	// The box has the focus, and the last run's status is gone.
	await s.vale(`document.activeElement.id + ' ' + ${STATO} + ' ' + JSON.stringify(${RIGA_DI_STATO})`,
		ID.riga + ' undefined ""', "the focus, the status and the status line in the new run");
	// The lines of the run before come back in the new one.
	await s.riga("", false);
	await s.s.tasto("Su");
	await s.vale(SCATOLA, "casa", "the box after ↑ in a new run");
	await s.s.tasto("Giu");
	await s.vale(SCATOLA, "", "the box after ↑ and ↓ in a new run");
	for (const r of ["*", "casa", "*"])
		await s.riga(r);
	await s.schermoÈ(prima + carica() + "*\n" + T.RICERCA + T.PRIMA + cerca([["casa", null]]) + "*\n");
	await s.finita(0);
}

// Keys pressed after the run has ended, as a held Enter gives them, change
// nothing: the transcript and the status stay.
async function tastiDopoLaFine(s) {
	for (const r of ["casa house", "*", "casa", "*"])
		await s.riga(r);
	const atteso = CASA + cerca([["casa", "house"]]) + "*\n";
	await s.schermoÈ(atteso);
	await s.finita(0);
	await s.vale("document.activeElement.id", ID.schermo, "the focus when the run has ended");
	await s.s.tasto("Invio");
	await s.s.tasto("Invio");
	await s.s.ctrl("d");
	await s.s.tasto("Invio");
	await dorme(500);
	await s.schermoÈ(atteso, "the screen after Enter, Enter, Ctrl-D, Enter");
	await s.finita(0);
}

// Leaving the page asks first while the run holds what the user gave it.
const CHIEDE = "(() => { const e = new Event('beforeunload', { cancelable: true }); dispatchEvent(e); return e.defaultPrevented; })()";
async function primaDiUscire(s) {
	await s.alPrompt();
	await s.vale(CHIEDE, false, "leaving asks first, at the first prompt");
	await s.riga("casa house");
	await s.alPrompt();
	await s.vale(CHIEDE, true, "leaving asks first, after a line");
	await s.riga("*");
	await s.riga("*");
	await s.finita(0);
	await s.vale(CHIEDE, false, "leaving asks first, once the run has ended");
}

// Ctrl-C in the box, with no text selected, stops the run as at a
// terminal, and so does the button: what it wrote stays, with the line cut
// short and ^C, the status is a shell's for SIGINT, and a new run is
// offered; the line stays in the disabled box until the new run empties
// it.  With text selected, Ctrl-C is the browser's own copy.
async function ferma(s, come) {
	await s.riga("casa house");
	await s.riga("ca", false);
	await s.valuta(`${E.riga}.select()`);
	await s.s.ctrl("c");
	await dorme(300);
	await s.vale(`String(${STATO}) + ' ' + ${SCATOLA}`, "undefined ca", "the run, and the box, after Ctrl-C on a selection");
	await s.valuta(`${E.riga}.setSelectionRange(2, 2)`);
	await come(s);
	await s.finita(130);
	await s.schermoÈ(carica("casa house") + "ca^C\n");
	await s.vale(`${E.nuova}.disabled + ' ' + ${E.riga}.disabled + ' ' + ${SCATOLA}`,
		"false true ca", "the new run's button enabled, and the box disabled with its line, after the stop");
	await s.s.clicca(SEL.nuova);
	await s.vale(`document.activeElement.id + ' ' + JSON.stringify(${SCATOLA})`, ID.riga + ' ""',
		"the focus, and the box, in the new run");
}

// Ctrl-C just after a letter: the focus leaves the box only once the box
// has been still for 500 ms (CASELLA_FERMA in web/limiti.js), by the
// page's clock: Firefox tells a screen reader of the letters typed later,
// and Orca, told once the focus had gone, took the box for focused again.
// Meanwhile the box takes nothing more.
async function fuocoDopoLaCasellaFerma(s) {
	await s.riga("casa house");
	await s.valuta(`(() => {
		const t = window.tempi = {};
		${E.riga}.addEventListener("input", () => { t.battuto = performance.now(); });
		${E.schermo}.addEventListener("focus", () => { t.fuoco = performance.now(); });
	})()`);
	await s.riga("cane do", false);
	await s.s.ctrl("c");
	// Keys in the box meanwhile change nothing, nor hand anything over.
	await s.s.scrivi("x");
	await s.s.tasto("Invio");
	await s.finita(130);
	await s.vale("document.activeElement.id", ID.schermo, "the focus after the stop");
	await s.vale(SCATOLA, "cane do", "the box, with a letter and Enter typed after the stop");
	await s.schermoÈ(carica("casa house") + "cane do^C\n");
	await s.vale("tempi.fuoco - tempi.battuto >= 495 || [tempi.battuto, tempi.fuoco].join()", true,
		"the box's last letter, and the focus on the screen, by the page's clock");
}

// Ctrl-C while the program still compiles (three seconds, in a page of
// its own, as on a slow device): the run ends at once with a shell's
// status for SIGINT, and no program starts after it; a new run starts one.
async function fermaPrimaDellAvvio(s) {
	await s.vale(`${E.riga}.disabled + ' ' + ${E.ferma}.disabled`, "false false", "the box and the stop while compiling");
	await s.valuta(`${E.riga}.focus()`);
	await s.s.scrivi("casa");
	await s.s.ctrl("c");
	await s.finita(130);
	await s.schermoÈ("casa^C\n");
	await dorme(3500);
	await s.schermoÈ("casa^C\n", "the screen once the program has compiled");
	await s.finita(130);
	await s.vale(`${E.nuova}.disabled + ' ' + ${E.ferma}.disabled`, "false true",
		"the new run's button enabled, and the stop disabled");
	const prima = "casa^C\n" + T.PAGINA_NUOVA + "\n";
	await s.s.clicca(SEL.nuova);
	s.dopo = prima.length;
	await s.schermoÈ(prima + T.CARICA + T.PAROLA, "the new run");
	await s.riga("*");
	await s.riga("*");
	await s.finita(0);
}

// The session saved: the screen's text, as a UTF-8 file of the page's
// name for it.  The download is caught in the page, its bytes read there.
async function salvaSessione(s) {
	await sessioneDelLeggimi(s);
	await s.valuta(`(() => {
		const crea = URL.createObjectURL;
		URL.createObjectURL = oggetto => { window.salvato = oggetto; return crea(oggetto); };
		HTMLAnchorElement.prototype.click = function () { window.scaricato = this.download; };
	})()`);
	await s.s.clicca(SEL.salva);
	await s.attendi("window.salvato && window.scaricato", "nothing was saved");
	await s.valuta("window.salvato.arrayBuffer().then(b => { window.byteSalvati = [...new Uint8Array(b)].join(); })");
	await s.vale(`window.byteSalvati === [...new TextEncoder().encode(${SCHERMO})].join() && window.scaricato + ' ' +
		window.salvato.type`, T.PAGINA_SALVATA + " text/plain;charset=utf-8", "the bytes saved, the file's name and type");
}

// The page says the program's version.
async function versione(s) {
	await s.alPrompt();
	await s.vale(`document.querySelector("main").textContent.includes(${JSON.stringify("versione " + T.VERSIONE)})`, true,
		"the version on the page");
}

// name, case, the page to open (null: the case opens it), the tab's kind
export const CASI = [
	["salvare la sessione dà il testo dello schermo in UTF-8", salvaSessione],
	["la pagina dice la versione del programma", versione],
	["Ctrl-C prima che il programma parta: l'esecuzione finisce, e nessun programma parte", fermaPrimaDellAvvio,
		"compilazione-lenta.html"],
	// name, session, the page to open (null: the session opens it), the tab's kind
	["la sessione del README", sessioneDelLeggimi],
	["Ctrl-D su una riga vuota", s => fineSuRigaVuota(s, s => s.s.ctrl("d"))],
	["Ctrl-D dopo una parola", ctrlDDopoUnaParola],
	["il bottone di fine su una riga vuota", s => fineSuRigaVuota(s, s => s.s.clicca(SEL.fine))],
	["il bottone di fine dopo una parola scritta", bottoneDopoUnaParola],
	["una nuova esecuzione, sotto la precedente", nuovaEsecuzione],
	["Invio e Ctrl-D dopo la fine non cancellano niente", tastiDopoLaFine],
	["uscire dalla pagina chiede prima, finché l'esecuzione tiene qualcosa", primaDiUscire],
	["Ctrl-C ferma l'esecuzione, come a un terminale", s => ferma(s, s => s.s.ctrl("c"))],
	["il bottone Interrompi ferma l'esecuzione", s => ferma(s, s => s.s.clicca(SEL.ferma))],
	["Ctrl-C subito dopo una lettera: il fuoco lascia la casella quando è ferma", fuocoDopoLaCasellaFerma],
];
