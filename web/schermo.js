// The screen: what is written goes to it in batches, at each wait for
// input, at the end, or at a frame, never at each write, so that showing a
// byte costs the same whatever came before.  A program that writes on,
// loading a list, is shown every RIDISEGNO ms: each time the screen is
// laid out, which in WebKitGTK takes a good part of that, keys and the
// program's next input wait for the page's thread.  What the user types
// shows at the next frame.  The screen keeps the scrollback's last
// characters; this is the one part of the page that writes to it.
//
// The screen is a column of blocks of about BLOCCO characters, each laid
// out on its own (layout containment, in pagina.css): what comes at the
// end lays out its own block, not the whole scrollback, which made an
// Enter take a tenth of a second or more once the screen was full.  The
// blocks are inline-level, so that the screen stays one text, selected
// and copied with no line break between blocks.  content-visibility,
// which would skip the blocks out of view, made Firefox's selection
// leave them out: it is used only for a while (rinvia, below).
import { BLOCCO, PER_FOTOGRAMMA, RIDISEGNO, SCHERMO_MASSIMO, SUBITO } from "./limiti.js";
import { CodaLimitata, oltre } from "./pezzi.js";

// Where a piece of `testo` from `i` may end, with `manca` characters still
// to fill the block: at the text's end; past what fills the block, after a
// line break, else after a prompt's ": ", else where it is full twice over;
// never inside a character.
export function taglio(testo, i, manca) {
	const da = i + Math.max(manca, 0);
	if (da >= testo.length)
		return testo.length;
	const limite = Math.min(testo.length, da + BLOCCO), finestra = testo.slice(da, limite);
	for (const segno of ["\n", ": "]) {
		const dove = finestra.indexOf(segno);
		if (dove >= 0)
			return da + dove + segno.length;
	}
	return oltre(testo, limite);
}

// Where a piece from `i` ends in a block full already but for the end of
// its line, holding `nelBlocco` characters: at that end, or, where the
// line goes on past twice a block, as a piece would there.
function finisciRiga(testo, i, nelBlocco) {
	const dopo = testo.indexOf("\n", i) + 1, manca = 2 * BLOCCO - nelBlocco;
	return dopo && dopo - i <= manca ? dopo : taglio(testo, i, manca);
}

// `testo` in pieces for the blocks, the last block holding `nelBlocco`
// characters already and ending a line or not (`aCapo`): [piece, whether
// it starts a new block].  A block is left only where a line ends, since
// each block starts a line on the screen: one that ended at a prompt would
// put the word typed after it on a line of its own.  A line longer than a
// block (a loaded list's prompts) is cut where the block is full twice over.
export function* tagliInBlocchi(testo, nelBlocco, aCapo) {
	for (let i = 0; i < testo.length;) {
		const nuovo = nelBlocco >= 2 * BLOCCO || (nelBlocco >= BLOCCO && aCapo);
		if (nuovo)
			nelBlocco = 0;
		const fine = nelBlocco < BLOCCO || aCapo ? taglio(testo, i, BLOCCO - nelBlocco) : finisciRiga(testo, i, nelBlocco);
		yield [testo.slice(i, fine), nuovo];
		nelBlocco += fine - i;
		aCapo = testo[fine - 1] === "\n";
		i = fine;
	}
}

export class Schermo {
	// `elemento` is the screen, the page's <pre>.
	constructor(elemento) {
		this.elemento = elemento;
		this.daMostrare = new CodaLimitata(SCHERMO_MASSIMO);  // [text, its class: "errore", "pagina" or ""]
		this.mostrati = 0;  // characters on the screen
		this.aCapo = true;  // the screen ends with a line break, or is empty
		this.prenotato = false;  // a frame will show what waits
		this.rinvio = null;  // the timer that will ask for that frame
		this.disegnato = 0;  // when the screen was last drawn
		this.ultimo = null;  // the block written to
		this.nelBlocco = 0;  // characters in it
		this.bloccoACapo = true;  // it ends a line
		this.rinviati = [];  // the blocks not yet laid out, the lowest last
		this.stesura = null;  // the timer that will lay them out
		this.fotogramma = null;  // the frame that lays them out
		this.forza = false;  // what waits holds the user's own text: it is shown wherever they read
		this.segno = null;  // since Ctrl-L: the block and the height in it where its last line began
		this.fatti = 0;  // blocks made since blocchiFatti was last asked
		// Whether the view is at the screen's end, as the last scroll left it:
		// read at a draw, it would lay the screen out once more each time.
		this.inFondo = true;
		elemento.addEventListener("scroll", () => {
			this.inFondo = elemento.scrollTop + elemento.clientHeight >= elemento.scrollHeight - 2;
		});
	}

	// The screen empty, for the page's first run.
	pulisci() {
		this.elemento.textContent = "";
		this.ultimo = null;
		this.mostrati = 0;
		this.lasciaSegno();
	}

	// `testo` shown, marked by its class, at the next frame, or with `subito`
	// false at the next batch of a program that writes on.
	eco(testo, classe = "", subito = true) {
		if (!testo)
			return;
		this.daMostrare.accoda(testo, classe);
		this.aCapo = testo.endsWith("\n");
		this.forza ||= subito;
		this.prenota(subito ? 0 : this.disegnato + RIDISEGNO - performance.now());
	}

	// The user reads above the screen's end, or has selected some of it.
	lontano() {
		const scelta = this.elemento.ownerDocument.getSelection();
		return !this.inFondo || (scelta && !scelta.isCollapsed && this.elemento.contains(scelta.anchorNode));
	}

	// A frame that draws, after `attesa` ms or at the next; one asked for
	// sooner stands.
	prenota(attesa) {
		if (this.prenotato && !(this.rinvio && attesa <= 0))
			return;
		clearTimeout(this.rinvio);
		this.prenotato = true;
		this.rinvio = attesa > 0 ? setTimeout(() => {
			this.rinvio = null;
			requestAnimationFrame(() => this.disegna());
		}, attesa) : null;
		if (!this.rinvio)
			requestAnimationFrame(() => this.disegna());
	}

	// What waits goes on the screen.  Where it fills the scrollback alone,
	// the screen's text goes, and so does the start of what comes, unlaid
	// out.  While the user reads above the end, or has selected some of the
	// screen, the program's output waits, as a terminal's view stays where
	// the user scrolled it (the queue keeps only the scrollback's worth);
	// what they type is shown at once, and brings the view to the end.
	disegna() {
		this.prenotato = false;
		clearTimeout(this.rinvio);
		this.rinvio = null;
		this.disegnato = performance.now();
		if (this.daMostrare.vuota())
			return;
		if (!this.forza && this.lontano()) {
			this.prenota(RIDISEGNO);
			return;
		}
		this.forza = false;
		const { pezzi, pieni } = this.daMostrare.prendi();
		if (pieni)
			this.pulisci();
		for (const [testo, classe] of pezzi)
			this.scriviBlocchi(testo, classe);
		this.accorcia();
		if (pieni)
			this.rinvia();
		if (this.segno)
			this.spazia();
		this.elemento.scrollTop = this.elemento.scrollHeight;
		this.inFondo = true;
	}

	// Ctrl-L, as a terminal clears its screen: the last line goes to the top
	// of the view, with room below it, and what was above stays there to
	// scroll back to; the room shrinks as what comes fills it.
	sgombra() {
		this.disegna();
		const blocco = this.elemento.lastElementChild;
		if (!blocco)
			return;
		this.segno = { blocco, dentro: blocco.offsetHeight - this.altezzaDiRiga() };
		this.spazia();
		this.elemento.scrollTop = this.elemento.scrollHeight;
	}

	// The room below the text that keeps the line of Ctrl-L at the view's
	// top, measured from where the blocks are laid out: none once the text
	// below that line fills the view, or that line has scrolled out.
	// The room is the screen's ::after (pagina.css), which holds no text.
	spazia() {
		const e = this.elemento, { blocco, dentro } = this.segno;
		if (!blocco.isConnected)
			return this.lasciaSegno();
		const fine = e.lastElementChild.offsetTop + e.lastElementChild.offsetHeight, riga = blocco.offsetTop + dentro;
		const manca = e.clientHeight - (fine - riga) - parseFloat(getComputedStyle(e).paddingBottom);
		if (manca <= 0)
			return this.lasciaSegno();
		e.style.setProperty("--spazio", manca + "px");
	}

	lasciaSegno() {
		this.segno = null;
		this.elemento.style.removeProperty?.("--spazio");
	}

	// Page Up (-1) or Page Down (+1), from the box as on the screen.  The
	// engine tells of the scroll at its next frame, and a wait for input may
	// draw before that: where the view is is known at once.
	scorri(verso) {
		const e = this.elemento;
		e.scrollTop += verso * Math.max(1, e.clientHeight - 2 * this.altezzaDiRiga());
		this.inFondo = e.scrollTop + e.clientHeight >= e.scrollHeight - 2;
	}

	altezzaDiRiga() {
		return parseFloat(getComputedStyle(this.elemento).lineHeight) || 16;
	}


	scriviBlocchi(testo, classe) {
		for (const [pezzo, nuovo] of tagliInBlocchi(testo, this.ultimo ? this.nelBlocco : 2 * BLOCCO, this.bloccoACapo)) {
			if (nuovo)
				this.nuovoBlocco();
			this.ultimo.append(classe ? this.marcato(pezzo, classe) : pezzo);
			this.nelBlocco += pezzo.length;
			this.bloccoACapo = pezzo.endsWith("\n");
		}
		this.mostrati += testo.length;
	}

	// Blocks made since the last call.
	blocchiFatti() {
		const fatti = this.fatti;
		this.fatti = 0;
		return fatti;
	}

	nuovoBlocco() {
		this.fatti++;
		this.ultimo = this.elemento.ownerDocument.createElement("span");
		this.ultimo.className = "blocco";
		this.nelBlocco = 0;
		this.elemento.append(this.ultimo);
	}

	marcato(pezzo, classe) {
		const parte = this.elemento.ownerDocument.createElement("span");
		parte.className = classe;
		parte.textContent = pezzo;
		return parte;
	}

	// A screen written anew, by a loaded list, is laid out from its end:
	// its last blocks at once, the ones above them a few at each frame, once
	// RIDISEGNO ms have passed with no screen written anew (laid out at once,
	// they took WebKitGTK an eighth of a second, and again at each screen
	// while a list loads).  Until then the engine may skip them
	// (content-visibility, in pagina.css); the screen is one text, read out,
	// selected and copied whole, once laid out.  A screen shown at its end
	// stays there as they are.
	rinvia() {
		this.rinviati = [...this.elemento.children].slice(0, -SUBITO);
		for (const blocco of this.rinviati)
			blocco.classList.add("rinviato");
		clearTimeout(this.stesura);
		cancelAnimationFrame(this.fotogramma);
		this.stesura = setTimeout(() => { this.fotogramma = requestAnimationFrame(() => this.stendi()); }, RIDISEGNO);
	}

	// The blocks laid out above a view the user scrolled up grow, and the
	// view must stay on the text it shows: WebKitGTK keeps no anchor of its
	// own, and the others have moved it already where they do.
	stendi() {
		const e = this.elemento, inFondo = e.scrollTop + e.clientHeight >= e.scrollHeight - 2;
		const fermo = inFondo ? null : this.inCima(), prima = fermo?.getBoundingClientRect().top;
		for (const blocco of this.rinviati.splice(-PER_FOTOGRAMMA))
			blocco.classList.remove("rinviato");
		if (inFondo)
			e.scrollTop = e.scrollHeight;
		else if (fermo)
			e.scrollTop += fermo.getBoundingClientRect().top - prima;
		this.fotogramma = this.rinviati.length ? requestAnimationFrame(() => this.stendi()) : null;
	}

	// The block at the top of the view.
	inCima() {
		const alto = this.elemento.getBoundingClientRect().top;
		return [...this.elemento.children].find(b => b.getBoundingClientRect().bottom > alto) ?? null;
	}

	// The screen's oldest characters go, down to the scrollback's size: whole
	// blocks, then the start of the first.
	accorcia() {
		while (this.mostrati > SCHERMO_MASSIMO) {
			const primo = this.elemento.firstChild, lunghezza = primo.textContent.length;
			if (this.mostrati - lunghezza >= SCHERMO_MASSIMO) {
				primo.remove();
				this.mostrati -= lunghezza;
				if (primo === this.ultimo)
					this.ultimo = null;
				continue;
			}
			const parte = primo.firstChild, testo = parte.textContent;
			const via = oltre(testo, Math.min(testo.length, this.mostrati - SCHERMO_MASSIMO));
			if (via === testo.length)
				parte.remove();
			else
				parte.textContent = testo.slice(via);
			this.mostrati -= via;
		}
	}
}
