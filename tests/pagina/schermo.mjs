// The screen: long and split characters, the scrollback, selection,
// print, small windows and the keyboard on the screen.
import { T, E, SEL, SCHERMO, ANNUNCIO, Visto, carica, cerca, CASA, ID, dorme, RIGA_DI_STATO, STATO, OSSERVA,
	datoInParte } from "./comune.mjs";
import { ATTESA, Salta, elencoDiCoppie } from "../navigatori.mjs";

// 80,001 bytes of translation, whose 65,524th byte after the answer's first
// is the first of an accented letter's two: the program's output block ends
// there, so the letter comes in two writes and must show whole.  A line
// this long is put into the box at once, then sent with Enter.
async function letteraSpezzata(s) {
	const traduzione = "x" + "à".repeat(40000);
	await s.alPrompt();
	await s.valuta(`${E.riga}.value = ${JSON.stringify("a " + traduzione)}`);
	await s.riga("", true);
	s.dopo += ("a " + traduzione).length;
	await s.riga("*");
	await s.riga("a");
	await s.schermoÈ(carica("a " + traduzione) + "*\n" + T.RICERCA + T.PRIMA + cerca([["a", traduzione]]));
	// A long line is read out up to its last 200 characters.
	await s.vale(ANNUNCIO, traduzione.slice(-200) + "\n" + T.ALTRA.trim(), "read out after the long answer");
}

// Printed, the screen shows all it holds, and no control.
async function stampa(s) {
	await s.alPrompt();
	await s.s.clicca(SEL.elenco);
	await s.attendi(`${SCHERMO}.endsWith(${JSON.stringify(T.PRIMA)})`, "the word list did not lead to the lookup prompt");
	await s.s.stampa();
	await s.vale(`(() => {
		const u = ${E.schermo};
		return [u.scrollHeight <= u.clientHeight + 1, getComputedStyle(${E.modulo}).display].join();
	})()`, "true,none", "printed: the whole screen shown, and the box's display");
}

// Printed on paper, a session of 400 lines fills a page for every 100 of
// them at least: a printout of what the screen shows would be one page.
async function stampaSuCarta(s) {
	await s.alPrompt();
	await s.elenco(Buffer.from("casa house\n*\n" + "casa\n".repeat(400)));
	await s.attendi(`${SCHERMO}.split("\\n").length > 400`, async () => "the lookups did not reach the screen: it ends " + JSON.stringify((await s.schermo()).slice(-80)));
	const pagine = await s.s.pagineStampate();
	if (pagine < 4)
		throw new Visto(`the session printed on ${pagine} A4 pages, not 4 or more`);
}

// A scrollback cut inside a character keeps it whole or not at all: the
// screen never starts with half of a surrogate pair.
async function scrollbackEmoji(s) {
	await s.alPrompt();
	const riga = "a " + "\u{1F600}".repeat(130000);
	await s.valuta(`${E.riga}.value = ${JSON.stringify(riga)}`);
	await s.s.tasto("Invio");
	await s.attendi(`${SCHERMO}.endsWith(${JSON.stringify("\u{1F600}\n" + T.TRADUZIONE + T.PAROLA)})`, async () => "the screen after the line ends " + JSON.stringify((await s.schermo()).slice(-81)));
	await s.vale(`${SCHERMO}.charCodeAt(0).toString(16) + ' ' + (${SCHERMO}.length <= ${T.PAGINA_SCROLLBACK})`,
		"d83d true", "the screen's first UTF-16 unit, and the screen within its scrollback");
}

// The screen, however it is laid out, is one text: selected whole, it
// copies as it reads, line breaks and all, with nothing between its parts.
// A screen written anew is laid out from its end a few blocks a frame,
// soon after: how soon is bench/pagina.mjs's to measure, not this case's.
async function unTestoSolo(s) {
	await s.alPrompt();
	// A narrow window: a block laid out is much taller than the room kept
	// for it before.
	await s.s.dimensioni(390, 844);
	await s.elenco(elencoDiCoppie(20000));
	await s.attendi(`${SCHERMO}.endsWith(${JSON.stringify(T.PRIMA)})`, "the list did not lead to the lookup prompt");
	// Laid out above the view, the blocks leave the screen at its end.
	await s.vale(`document.querySelectorAll('${SEL.schermo} .rinviato').length + ' ' + (${SCHERMO}.length === ${T.PAGINA_SCROLLBACK}) +
		' ' + (u => u.scrollTop + u.clientHeight >= u.scrollHeight - 2)(${E.schermo})`,
		"0 true true", "every block laid out after a full screen, the screen whole, at its end", ATTESA);
	await s.riga("parola000001");
	// The screen is full: it ends with the answer, and grows no longer.
	await s.attendi(`${SCHERMO}.endsWith(${JSON.stringify(T.TRADUZIONE + "word000001\n" + T.ALTRA)})`, async () => "no answer: the screen ends " + JSON.stringify((await s.schermo()).slice(-80)));
	await s.vale(`(() => {
		const u = ${E.schermo}, r = document.createRange();
		r.selectNodeContents(u);
		getSelection().removeAllRanges();
		getSelection().addRange(r);
		const copiato = getSelection().toString();
		getSelection().removeAllRanges();
		return copiato === u.textContent || JSON.stringify([copiato.length, u.textContent.length, copiato.slice(0, 300)]);
	})()`, true, "the screen selected whole, as text");
}

// The last answer, the prompt and the box in view together, without
// scrolling the page, in a window `larghezza` by `altezza` CSS pixels
// wide; nothing wider than the window.
async function finestra(s, larghezza, altezza) {
	await s.s.dimensioni(larghezza, altezza);
	try {
		await s.apri();
		const misura = await s.valuta("innerWidth + 'x' + innerHeight");
		if (misura !== `${larghezza}x${altezza}`)
			throw new Salta(`the engine's window cannot be made ${larghezza}x${altezza}: its page is ${misura}`);
		for (const r of ["casa house", "*", "casa"])
			await s.riga(r);
		await s.schermoÈ(CASA + cerca([["casa", "house"]]));
		await s.vale("document.documentElement.scrollWidth <= innerWidth", true, "no sideways scrolling");
		await s.vale(`[...document.querySelectorAll('input, button:not([hidden]), pre')]
			.every(e => e.getBoundingClientRect().right <= innerWidth && e.getBoundingClientRect().left >= 0)`, true,
			"every control within the window's width");
		await s.vale(inVista(T.TRADUZIONE + "house\n" + T.ALTRA), "", "in view");
		await s.vale(`[...document.querySelectorAll('input, button:not([hidden])')].map(e => e.getBoundingClientRect())
			.filter(r => r.width < 24 || r.height < 24).map(r => r.width + 'x' + r.height).join()`, "",
			"controls smaller than 24x24 CSS pixels");
	} finally {
		await s.s.dimensioni(1280, 900);
	}
}

// An expression: "" where the screen's text from `coda` to its end, and the
// box, are within the window and the text within the screen's own view;
// otherwise what is out of it.
function inVista(coda) {
	return `(() => {
		const u = ${E.schermo}, testo = u.textContent;
		const punto = i => {
			const w = document.createTreeWalker(u, NodeFilter.SHOW_TEXT);
			for (let n; (n = w.nextNode()); i -= n.length)
				if (i <= n.length)
					return [n, i];
		};
		const r = document.createRange();
		r.setStart(...punto(testo.lastIndexOf(${JSON.stringify(coda)})));
		r.setEnd(...punto(testo.length));
		const vista = u.getBoundingClientRect();
		const alto = Math.max(0, vista.top + u.clientTop), basso = Math.min(innerHeight, vista.top + u.clientTop + u.clientHeight);
		const fuori = [...r.getClientRects()].filter(x => x.width > 0 && (x.top < alto - 1 || x.bottom > basso + 1));
		const scatola = ${E.riga}.getBoundingClientRect();
		const dove = x => Math.round(x.top) + ' to ' + Math.round(x.bottom);
		return (fuori.length ? 'the text at ' + fuori.map(dove).join(', ') + ' px, out of ' + Math.round(alto) + ' to ' +
			Math.round(basso) + '; ' : '') + (scatola.top < 0 || scatola.bottom > innerHeight ?
			'the box at ' + dove(scatola) + ' of ' + innerHeight : '');
	})()`;
}

// The output, once it overflows, takes the focus by keyboard (Shift-Tab from
// the box) and scrolls with the keys.
export async function tastiera(s) {
	await s.alPrompt();
	await s.s.clicca(SEL.elenco);
	await s.attendi(`${SCHERMO}.endsWith(${JSON.stringify(T.PRIMA)})`, "the word list did not lead to the lookup prompt");
	const uscita = E.schermo;
	await s.vale(`${uscita}.scrollHeight > ${uscita}.clientHeight`, true, "the output overflows");
	await s.valuta(`${E.riga}.focus()`);
	await s.s.tasto("IndietroTab");
	await s.vale("document.activeElement.id", ID.schermo, "the focus after Shift-Tab from the box");
	const giu = await s.valuta(`${uscita}.scrollTop`);
	await s.s.tasto("PaginaSu");
	await s.vale(`${uscita}.scrollTop < ${giu}`, true, "scrolled back by Page Up");
	await s.s.tasto("Inizio");
	await s.vale(`${uscita}.scrollTop`, 0, "the output's top after Home");
}

// Each block of the screen starts a line on it: one is left only where a
// line ends, so that a prompt and the word typed after it stay on one line
// (on the screen and in print), however many lookups fill the blocks.  The
// lookups are sent from the page, each once its prompt is shown.
async function bloccoARiga(s) {
	for (const r of ["casa house", "*"])
		await s.riga(r);
	await s.alPrompt();
	await s.valuta(`(async () => {
		const r = ${E.riga}, fine = ${JSON.stringify(T.ALTRA)};
		for (let i = 0; i < 200; i++) {
			const prima = ${SCHERMO}.length;
			r.value = "casa";
			r.form.requestSubmit();
			while (!(${SCHERMO}.length > prima + 5 && ${SCHERMO}.endsWith(fine)))
				await new Promise(fatto => setTimeout(fatto, 5));
		}
	})()`);
	await s.vale(`${SCHERMO}.split(${JSON.stringify(T.ALTRA + "casa\n")}).length`, 200, "the lookups on the screen");
	await s.vale(`[...${E.schermo}.children].slice(0, -1).map(b => b.textContent).filter(t => !t.endsWith("\\n"))
		.map(t => t.slice(-40)).join(" | ")`, "", "the blocks that end inside a line");
}

// Where the view stands, as the user sees it: the place in the screen's
// text of the character at the middle of its first line.  Not scrollTop:
// the blocks laid out late above the view grow, and the engine moves
// scrollTop to keep the view on the same text.
const IN_VISTA = `(() => {
	const u = ${E.schermo}, stile = getComputedStyle(u), r = u.getBoundingClientRect();
	const x = r.left + parseFloat(stile.paddingLeft) + 4, y = r.top + parseFloat(stile.paddingTop) + parseFloat(stile.lineHeight) / 2;
	const c = document.caretPositionFromPoint?.(x, y) ?? (i => i && { offsetNode: i.startContainer, offset: i.startOffset })(
		document.caretRangeFromPoint(x, y));
	if (!c || !u.contains(c.offsetNode))
		return -1;
	const passi = document.createTreeWalker(u, NodeFilter.SHOW_TEXT);
	let prima = 0;
	while (passi.nextNode() && passi.currentNode !== c.offsetNode)
		prima += passi.currentNode.length;
	return prima + c.offset;
})()`;

// Page Up in the box scrolls the screen back, and the screen stays where
// the user took it while a list goes on writing, as a terminal's view
// does, until they type.
async function schermoFermo(s) {
	await s.alPrompt();
	await s.valuta(OSSERVA);
	const lista = elencoDiCoppie(4000000);
	await s.elenco(lista);
	await s.attendi(`/ [1-9][0-9]? %/.test(${RIGA_DI_STATO}) && ${E.schermo}.scrollHeight > 3 * ${E.schermo}.clientHeight`,
		"the list did not fill the screen");
	await s.valuta(`${E.riga}.focus()`);
	// Page Up while the screen, written anew, has blocks above the view
	// still to lay out.
	await s.attendi(`${E.schermo}.querySelector(".rinviato")`, "no block of the screen waited to be laid out");
	const giu = await s.valuta(IN_VISTA);
	await s.s.tasto("PaginaSu");
	await s.vale(`${IN_VISTA} >= 0 && ${IN_VISTA} < ${giu} && document.activeElement.id`, ID.riga,
		"scrolled back by Page Up in the box, the focus staying there");
	const [su, stato] = await s.valuta(`[${IN_VISTA}, ${RIGA_DI_STATO}]`);
	await s.attendi(`${RIGA_DI_STATO} !== ${JSON.stringify(stato)}`, "the list did not go on");
	await dorme(600);
	await s.vale(`${IN_VISTA} + " " + !${E.schermo}.querySelector(".rinviato")`, su + " true",
		"the place in the text at the view's top, and whether every block was laid out, while the list goes on");
	// The program may have read the whole list by now, on a fast machine:
	// the status line names it as cut short only where it was.
	await s.s.ctrl("c");
	await s.vale(STATO, "130", "the run's status");
	const letti = await s.valuta("window.osservato.letti");
	await s.finita(130, letti < lista.length ? datoInParte(lista.length) : "");
	await s.vale(`${SCHERMO}.endsWith("^C\\n") && ${E.schermo}.scrollTop + ${E.schermo}.clientHeight >= ${E.schermo}.scrollHeight - 2`,
		true, "the screen at its end, after Ctrl-C");
}

// Ctrl-L in the box clears the screen as a terminal does: the last line
// at the top of the view, what was above it still there to scroll back to,
// the focus in the box; what comes next shows below that line.
async function ctrlL(s) {
	for (const r of ["casa house", "*", "casa"])
		await s.riga(r);
	await s.alPrompt();
	const prima = await s.schermo();
	await s.s.ctrl("l");
	const inCima = `(() => {
		const u = ${E.schermo}, r = document.createRange(), testo = u.lastChild.lastChild;
		r.setStart(testo, Math.max(0, testo.length - 3));
		r.setEnd(testo, testo.length);
		return r.getBoundingClientRect().top - u.getBoundingClientRect().top < 3 * parseFloat(getComputedStyle(u).lineHeight);
	})()`;
	await s.vale(`${inCima} + ' ' + document.activeElement.id + ' ' + (${SCHERMO} === ${JSON.stringify(prima)})`,
		"true " + ID.riga + " true", "the last line at the view's top, the focus, and the screen's text, after Ctrl-L");
	await s.riga("cane");
	await s.schermoÈ(prima + cerca([["cane", null]]));
	await s.vale(`${E.schermo}.scrollTop > 0 && ${E.schermo}.scrollTop + ${E.schermo}.clientHeight >= ${E.schermo}.scrollHeight - 2`,
		true, "the view at its end after the next lookup, the lines before above it");
}

// name, case, the page to open (null: the case opens it), the tab's kind
export const CASI = [
	["una lettera accentata in due scritture", letteraSpezzata],
	["stampata, la pagina mostra tutto lo schermo", stampa],
	["stampata su carta, la sessione prende le sue pagine", stampaSuCarta],
	["lo scrollback non comincia dentro un carattere", scrollbackEmoji],
	["un blocco dello schermo finisce solo dove finisce una riga", bloccoARiga],
	["Pagina su dalla casella, e lo schermo resta dove l'utente l'ha portato mentre un elenco scrive", schermoFermo],
	["Ctrl-L pulisce lo schermo come a un terminale", ctrlL],
	["lo schermo si seleziona come un testo solo", unTestoSolo],
	["una finestra di 320x256 (400 %)", s => finestra(s, 320, 256), null],
	["una finestra di 390x844 (un telefono)", s => finestra(s, 390, 844), null],
	["una finestra di 1280x800", s => finestra(s, 1280, 800), null],
	["lo schermo con la tastiera", tastiera],
];
