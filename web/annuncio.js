// The read-out for screen readers: at each wait for input, what came since
// the last input, once: the last line the program ended (the answer) and
// the prompt it waits at, never a whole loaded list; each up to its last
// ANNUNCIO_MASSIMO characters.  The screen itself is not read out
// (aria-live="off" in pagina.html): the hidden live region is.
import { ANNUNCIO_MASSIMO } from "./limiti.js";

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

export class Annuncio {
	// `elemento` is the live region.
	constructor(elemento) {
		this.elemento = elemento;
		this.nuovi = "";  // what the program wrote since the last read-out
	}

	// Only the end of a long write can be read out: no copy of the rest.
	raccogli(testo) {
		this.nuovi = (this.nuovi + testo.slice(-4 * ANNUNCIO_MASSIMO)).slice(-4 * ANNUNCIO_MASSIMO);
	}

	annuncia() {
		if (!this.nuovi)
			return;
		this.elemento.textContent = daAnnunciare(this.nuovi);
		this.nuovi = "";
	}
}
