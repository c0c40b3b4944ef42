// A DOM of the least the screen uses, for the parts' tests under node:
// elements that hold text nodes and elements, in order.
class Testo {
	constructor(testo) {
		this.testo = testo;
		this.genitore = null;
	}

	get textContent() {
		return this.testo;
	}

	set textContent(testo) {
		this.testo = testo;
	}

	remove() {
		this.genitore.figli.splice(this.genitore.figli.indexOf(this), 1);
	}
}

export class Elemento extends Testo {
	constructor(documento) {
		super("");
		this.ownerDocument = documento;
		this.figli = [];
		this.className = "";
		this.style = {};
		this.scrollTop = this.clientHeight = this.scrollHeight = 0;
		const classi = new Set();
		this.classList = { add: c => classi.add(c), remove: c => classi.delete(c), contains: c => classi.has(c) };
	}

	get textContent() {
		return this.figli.map(f => f.textContent).join("");
	}

	set textContent(testo) {
		this.figli = [];
		if (testo)
			this.append(testo);
	}

	get children() {
		return this.figli.filter(f => f instanceof Elemento);
	}

	contains(nodo) {
		return nodo === this || this.figli.some(f => f === nodo || (f instanceof Elemento && f.contains(nodo)));
	}

	get firstChild() {
		return this.figli[0] ?? null;
	}

	addEventListener(tipo, ascolta) {
		this.ascolta = { ...this.ascolta, [tipo]: ascolta };
	}

	// An event of the engine's, as a scroll by the user.
	evento(tipo) {
		this.ascolta?.[tipo]?.();
	}

	append(figlio) {
		const nodo = typeof figlio === "string" ? new Testo(figlio) : figlio;
		nodo.genitore = this;
		this.figli.push(nodo);
	}
}

// The selection is the test's to set: `selezione.anchorNode` and
// `isCollapsed`.
export function documento() {
	const d = { createElement: () => new Elemento(d), selezione: { isCollapsed: true, anchorNode: null } };
	d.getSelection = () => d.selezione;
	return d;
}

// The frame and timer calls the screen makes, doing nothing: the tests
// draw when they choose.
globalThis.requestAnimationFrame ??= () => 0;
globalThis.cancelAnimationFrame ??= () => {};
// Every element's style as the screen reads it: lines 16 pixels high.
globalThis.getComputedStyle ??= () => ({ lineHeight: "16px", paddingBottom: "0px" });
