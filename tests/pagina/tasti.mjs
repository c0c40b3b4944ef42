// The box's keys: Tab, pastes, an input method, and the history on the
// arrows.
import { T, dorme, E, SEL, STATO, RIGA_DI_STATO, ANNUNCIO, SCATOLA, carica, cerca, CASA, ID, OSSERVA, datoInParte }
	from "./comune.mjs";
import { elencoDiCoppie } from "../navigatori.mjs";

// A Tab typed in the box is a blank between words, as at a terminal; Esc
// and Tab leave the box, which traps no keyboard.
async function tabNellaCasella(s) {
	await s.riga("casa house");
	await s.riga("cane", false);
	await s.s.tasto("Tab");
	await s.s.scrivi("dog");
	await s.vale("document.activeElement.id + ' ' + JSON.stringify(" + SCATOLA + ")", ID.riga + ' "cane\\tdog"',
		"the focus and the box after cane, Tab, dog");
	await s.s.tasto("Invio");
	s.dopo += "\tdog\n".length;
	await s.riga("*");
	await s.riga("cane");
	await s.schermoÈ(carica("casa house", "cane\tdog") + "*\n" + T.RICERCA + T.PRIMA + cerca([["cane", "dog"]]));
	await s.s.tasto("Esc");
	await s.s.tasto("Tab");
	await s.vale(`document.activeElement.id + ' ' + ${STATO}`, ID.fine + " undefined", "the focus after Esc and Tab, and the run");
}

// F1 reads the whole key help out, as the page shows it, in the box and on
// the screen; the line typed stays, and what the program says next is read
// out at its wait.
async function aiuto(s) {
	await s.riga("casa house");
	await s.riga("ca", false);
	const tasti = await s.valuta(`${E.tasti}.textContent`);
	await s.s.tasto("F1");
	await s.vale(ANNUNCIO, tasti, "read out after F1 in the box");
	await s.vale(SCATOLA, "ca", "the box after F1");
	await s.s.tasto("Invio");
	s.dopo += 1;
	await s.alPrompt();
	await s.vale(ANNUNCIO, T.TRADUZIONE.trim(), "read out after ca");
	await s.valuta(`${E.schermo}.focus()`);
	await s.s.tasto("F1");
	await s.vale(ANNUNCIO, tasti, "read out after F1 on the screen");
	await s.schermoÈ(carica("casa house") + "ca\n" + T.TRADUZIONE);
}

// A pasted text, as the engine hands it to the page (Firefox gives a
// ClipboardEvent made here no data of its own).
function incolla(s, testo, dove = E.riga) {
	return s.valuta(`(() => {
		const evento = new Event("paste", { bubbles: true, cancelable: true });
		const testo = ${JSON.stringify(testo)};
		Object.defineProperty(evento, "clipboardData", { value: { getData: tipo => tipo === "text/plain" ? testo : "" } });
		const r = ${dove};
		r.focus();
		r.dispatchEvent(evento);
	})()`);
}

// A pasted line break hands a line over, as at a terminal, and a pasted
// line reaches the program whole, however long: a key of 600,000
// characters is found, the same cut to 524,288 (WebKit's box) is not.  What
// stays in the box after the last line break is whole too, or the page
// says that the box cut it.
async function rigaIncollata(s) {
	await s.alPrompt();
	const lunga = "x".repeat(600000);
	await incolla(s, lunga + " lunga\n*\n" + lunga.slice(0, 524288) + "\n");
	// Lines given at once are read out as a list is: the last line ended
	// and the prompt.
	await s.vale(`${ANNUNCIO}.endsWith(${JSON.stringify(T.NON_TROVATO + T.ALTRA.trim())})`, true,
		"read out after the key cut to 524,288: the answer");
	await incolla(s, lunga);
	const tenuti = await s.valuta(SCATOLA + ".length");
	if (tenuti !== lunga.length) {
		await s.vale(RIGA_DI_STATO, T.PAGINA_TAGLIATA.replace("%d", tenuti).replace("%d", lunga.length),
			`the status line, the box holding ${tenuti} characters`);
		return;
	}
	await s.s.tasto("Invio");
	await s.vale(ANNUNCIO, T.TRADUZIONE + "lunga\n" + T.ALTRA.trim(), "read out after the whole key");
}

// What is typed after a click on the screen reaches the program, as in a
// terminal's window: the keys go on in the box, and Ctrl-D there ends the
// input, the focus staying on the screen, never the page's body.
async function tastiSulloSchermo(s) {
	await s.riga("casa house");
	await s.alPrompt();
	await s.s.clicca(SEL.schermo);
	await s.vale("document.activeElement.id", ID.schermo, "the focus after a click on the screen");
	await s.s.scrivi("cane dog");
	await s.s.tasto("Invio");
	await s.schermoÈ(carica("casa house", "cane dog"), "the screen after typing on it");
	await s.s.clicca(SEL.schermo);
	await s.s.ctrl("d");
	await s.schermoÈ(carica("casa house", "cane dog") + T.RICERCA + T.PRIMA, "the screen after Ctrl-D on it");
	await s.finita(0);
	await s.vale("document.activeElement.id", ID.schermo, "the focus once the input has ended");
}

// A paste on the screen, as its menu gives one, goes to the program as a
// paste in the box does.
async function incollaSulloSchermo(s) {
	await s.riga("casa house");
	await s.alPrompt();
	await s.s.clicca(SEL.schermo);
	await incolla(s, "cane dog\n", E.schermo);
	await s.schermoÈ(carica("casa house", "cane dog"), "the screen after the paste on it");
	await s.vale("document.activeElement.id", ID.riga, "the focus after the paste");
}

// Ctrl-C on the screen stops the run, after the end button too, while a
// list is still read: the focus went to the screen, not the page's body.
async function ctrlCSulloSchermo(s) {
	await s.alPrompt();
	const lista = elencoDiCoppie(4000000);
	await s.elenco(lista);
	await s.attendi(`/ [1-9][0-9]? %/.test(${RIGA_DI_STATO})`, "the status line did not say the list was being read");
	await s.s.clicca(SEL.fine);
	await s.vale("document.activeElement.id", ID.schermo, "the focus after the end button, while the list is read");
	await s.s.ctrl("c");
	await s.finita(130, datoInParte(lista.length));
}

// Ctrl-K cuts the box's line from the cursor, as readline does, and
// leaves the focus in the box.
async function ctrlK(s) {
	await s.riga("casa dog", false);
	await s.valuta(`${E.riga}.setSelectionRange(5, 5)`);
	await s.s.ctrl("k");
	await s.vale(`${SCATOLA} + '|' + document.activeElement.id`, "casa |" + ID.riga, "the box and the focus after Ctrl-K");
	await s.s.scrivi("house");
	await s.s.tasto("Invio");
	await s.schermoÈ(carica("casa house"));
}

// Many lines pasted at once go to the program in one piece, as a file
// does, not a message a line; the echo shows what was pasted, then the
// program's answers.
async function incollateInUnPezzo(s) {
	await s.alPrompt();
	await s.valuta(OSSERVA);
	const coppie = [...Array(1000).keys()].map(i => [`p${i}`, `t${i}`]);
	const testo = coppie.map(c => c.join(" ") + "\n").join("") + "*\np999\n";
	await incolla(s, testo);
	await s.schermoÈ(T.CARICA + T.PAROLA + testo + (T.TRADUZIONE + T.PAROLA).repeat(1000) + T.RICERCA + T.PRIMA +
		T.TRADUZIONE + "t999\n" + T.ALTRA);
	await s.vale("window.osservato.messaggi", 1, "the messages of bytes the paste took to the program");
}

// While an input method composes, ↑ and Enter are its own: neither history
// nor the form takes them.
async function metodoDiInput(s) {
	await s.riga("casa house");
	await s.riga("ne", false);
	await s.vale(`(() => {
		const r = ${E.riga};
		r.dispatchEvent(new CompositionEvent('compositionstart', { data: '' }));
		const su = new KeyboardEvent('keydown', { key: 'ArrowUp', isComposing: true, bubbles: true, cancelable: true });
		r.dispatchEvent(su);
		r.form.requestSubmit();
		const visto = su.defaultPrevented + ' ' + r.value;
		r.dispatchEvent(new CompositionEvent('compositionend', { data: 'ne' }));
		return visto;
	})()`, "false ne", "↑ taken, and the box, while composing");
	await s.s.tasto("Invio");
	await s.schermoÈ(carica("casa house", "ne").slice(0, -T.PAROLA.length));
}

// The keys, each with what the box must show after it.
async function passi(s, passi, dove) {
	for (const [i, [tasto, atteso]] of passi.entries()) {
		await s.s.tasto(tasto);
		await s.vale(SCATOLA, atteso, `the box ${dove} after ${passi.slice(0, i + 1).map(p => p[0]).join(" ")}`);
	}
}

// As readline keeps it: a draft kept, a line repeated at once stored once.
async function storia(s) {
	await s.riga("casa house");
	await s.riga("*");
	await s.riga("cas", false);
	await passi(s, [["Su", "*"], ["Su", "casa house"], ["Su", "casa house"], ["Giu", "*"], ["Giu", "cas"],
		["Giu", "cas"]], "at the first prompt");
	await s.s.scrivi("a");
	await s.s.tasto("Invio");
	await s.riga("", false);
	await passi(s, [["Su", "casa"]], "at the next prompt");
	await s.s.tasto("Invio");
	await s.riga("", false);
	await passi(s, [["Su", "casa"], ["Su", "*"], ["Giu", "casa"], ["Giu", ""]], "after casa twice");
	await s.schermoÈ(CASA + cerca([["casa", "house"], ["casa", "house"]]));
}

// Two pairs typed, and the newest recalled at the third prompt.
async function dueCoppieERichiamo(s) {
	await s.riga("casa house");
	await s.riga("cane dog");
	await s.riga("", false);
	await passi(s, [["Su", "cane dog"]], "at the third prompt");
}

// A recalled line that is edited keeps its edit while the arrows walk,
// until a line is handed over, as readline keeps it; then it is as typed.
async function storiaCambiata(s) {
	await dueCoppieERichiamo(s);
	await s.s.scrivi("!");
	await passi(s, [["Su", "casa house"], ["Giu", "cane dog!"], ["Giu", ""], ["Su", "cane dog!"], ["Su", "casa house"]],
		"after an edit");
	await s.s.tasto("Invio");
	s.dopo += "casa house\n".length;
	await s.riga("", false);
	await passi(s, [["Su", "casa house"], ["Su", "cane dog"]], "once a line is handed over");
}

// A line handed over by Ctrl-D, recalled or not, puts history back at its
// newest line, and a draft typed since is kept.
async function storiaDopoCtrlD(s) {
	await dueCoppieERichiamo(s);
	await s.s.ctrl("d");
	await s.vale(SCATOLA, "", "the box after Ctrl-D");
	// The line goes without its line break: its first word is a word
	// whole, answered by the next prompt; its last waits for more.
	await s.schermoÈ(carica("casa house", "cane dog") + "cane dog" + T.TRADUZIONE, "the screen after Ctrl-D");
	await s.s.scrivi("gatto");
	await passi(s, [["Su", "cane dog"], ["Su", "casa house"], ["Giu", "cane dog"], ["Giu", "gatto"]], "after Ctrl-D");
	// Ctrl-Alt-D (AltGr-D on some keyboards) is not Ctrl-D: nothing is
	// handed over.
	const prima = await s.schermo();
	await s.s.con(["Control", "Alt"], "d");
	await dorme(300);
	await s.schermoÈ(prima, "the screen after Ctrl-Alt-D");
}

// name, case, the page to open (null: the case opens it), the tab's kind
export const CASI = [
	["la storia delle righe con le frecce", storia],
	["la storia dopo un Ctrl-D", storiaDopoCtrlD],
	["una riga richiamata e cambiata resta cambiata fino a Invio", storiaCambiata],
	["un Tab nella casella separa le parole", tabNellaCasella],
	["F1 legge tutti i tasti, nella casella e sullo schermo", aiuto],
	["una riga incollata di 600.000 caratteri arriva intera", rigaIncollata],
	["mille righe incollate arrivano al programma in un pezzo solo", incollateInUnPezzo],
	["i tasti battuti dopo un clic sullo schermo arrivano al programma", tastiSulloSchermo],
	["un testo incollato sullo schermo arriva al programma", incollaSulloSchermo],
	["Ctrl-K taglia la riga dal cursore, come readline", ctrlK],
	["Ctrl-C sullo schermo, dopo il bottone di fine, ferma l'esecuzione", ctrlCSulloSchermo],
	["un metodo di input che compone tiene le sue frecce e il suo Invio", metodoDiInput],
];
