// The read-out for screen readers: at each wait for input, what came since
// the last input, once: the last line the program ended (the answer) and
// the prompt it waits at, never a whole loaded list; each up to its last
// ANNUNCIO_MASSIMO characters.  The screen itself is not read out
// (aria-live="off" in pagina.html): the hidden live regions are.
import { ANNUNCIO_MASSIMO, DOPO_IL_FIUME } from "./limiti.js";

// A list loaded in one go leaves its prompts on one line; every prompt ends
// in ": ", and a word holds no blank, so the last such piece is the prompt
// that waits.
export function ultimoPrompt(riga) {
	const inizio = riga.lastIndexOf(": ", riga.length - 3);
	return inizio < 0 ? riga : riga.slice(inizio + 2);
}

// What is read out of `nuovi`, what the program wrote since the last input.
export function daAnnunciare(nuovi) {
	const righe = nuovi.split("\n");
	righe.push(ultimoPrompt(righe.pop()));
	return righe.slice(-2).map(r => r.slice(-ANNUNCIO_MASSIMO).trim()).filter(r => r).join("\n");
}

const SEGNO = "\u00a0";

export class Annuncio {
	// `elemento` holds two live regions, which take the read-outs in turn:
	// Chromium tells a screen reader nothing of a region whose text is set
	// to what it held already, and an answer may well be the one before.
	// Orca drops a read-out whose text is the one before's, from whichever
	// region, unless the page changed elsewhere meanwhile: the second
	// region's text ends in a no-break space, which no voice says.
	constructor(elemento) {
		this.regioni = [...elemento.children];
		this.prossima = 0;  // the region the next read-out goes to
		this.nuovi = "";  // what the program wrote since the last read-out
		this.rinvio = null;  // the timer of a read-out that waits
	}

	// Only the end of a long write can be read out: no copy of the rest.
	raccogli(testo) {
		this.nuovi = (this.nuovi + testo.slice(-4 * ANNUNCIO_MASSIMO)).slice(-4 * ANNUNCIO_MASSIMO);
	}

	// With `fiume`, the screen has just made a flood of blocks: the read-out
	// waits, and takes in what comes meanwhile.
	annuncia(fiume = false) {
		clearTimeout(this.rinvio);
		this.rinvio = null;
		if (!this.nuovi)
			return;
		if (fiume) {
			this.rinvio = setTimeout(() => this.annuncia(), DOPO_IL_FIUME);
			return;
		}
		this.dici(daAnnunciare(this.nuovi));
		this.nuovi = "";
	}

	// `testo` read out now; what the program wrote meanwhile waits for its
	// own read-out.
	dici(testo) {
		this.regioni[1 - this.prossima].textContent = "";
		this.regioni[this.prossima].textContent = testo + (this.prossima ? SEGNO : "");
		this.prossima = 1 - this.prossima;
	}
}
