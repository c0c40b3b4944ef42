// The lines typed on the page, for the arrow keys, as readline keeps
// them: up goes back to older ones, down forward to the line being typed.
// A recalled line edited keeps its edit while the arrows walk, until a
// line is handed over; then every line is as it was typed.
export class Storia {
	constructor() {
		this.righe = [];
		this.qui = 0;
		this.modifiche = new Map();  // line's place: its text as edited; the draft's place is righe.length
	}

	// A line handed over; one equal to the newest is kept once.
	ricorda(testo) {
		if (testo && testo !== this.righe[this.righe.length - 1])
			this.righe.push(testo);
		this.riparti();
	}

	// After any line is handed over, ↑ starts again from the newest.
	riparti() {
		this.qui = this.righe.length;
		this.modifiche.clear();
	}

	// The line to show after a step back (-1) or forward (+1) from the box
	// holding `attuale`, or null where there is none.
	passo(verso, attuale) {
		const dove = this.qui + verso;
		if (dove < 0 || dove > this.righe.length)
			return null;
		if (attuale !== this.righe[this.qui])
			this.modifiche.set(this.qui, attuale);
		else
			this.modifiche.delete(this.qui);
		this.qui = dove;
		return this.modifiche.get(dove) ?? (dove === this.righe.length ? "" : this.righe[dove]);
	}
}
