// The printer's pages on the page: the bytes the system sent to the printer
// port read as a printer reads them, and drawn as SVG sheets that the
// browser's own print turns into PDF pages.
//   - GB2312 text: a byte with bit 7 set and the next one are one Chinese
//     character two columns wide; any other printable byte one column; bytes
//     that are no GB2312 character show as a crossed box of their width;
//   - LF ends a line, FF a page; CR goes back to column 0, TAB to the next
//     multiple of 8;
//   - 60 40 44 5F 60: large title text (the organisation's name),
//     60 40 44 3E 60: medium title text (the report's title), 60 40 41: normal
//     text again; title text takes two columns a byte and a taller line;
//   - a line 60 3D 60: a rule across the carriage;
//   - the box-drawing characters are lines from the middle of their cell to
//     its edges, so that neighbouring cells join.
// The carriage is 132 columns; a longer line goes on in the next one, and a
// page longer than the form goes on on the next sheet. Paper: 9.5 x 11 in for
// up to 80 columns, 14 7/8 x 11 in beyond; a column is 1/10 in, a normal
// line 1/6 in.
'use strict';

const Printout = (() => {
    const NORMAL = 0, MEDIUM = 1, LARGE = 2;
    const COLUMN = 7.2, ROW_UNIT = 6, PAPER_HEIGHT = 792, TOP = 36, BOTTOM = 36;
    const FORM_UNITS = Math.floor((PAPER_HEIGHT - TOP - BOTTOM) / ROW_UNIT);
    const NORMAL_COLUMNS = 80, WIDE_COLUMNS = 132;
    const LARGE_ON = [0x60, 0x40, 0x44, 0x5f, 0x60], MEDIUM_ON = [0x60, 0x40, 0x44, 0x3e, 0x60];
    const NORMAL_ON = [0x60, 0x40, 0x41], RULE = [0x60, 0x3d, 0x60];
    const L = 1, R = 2, U = 4, D = 8, H = 16;
    const ARMS = {
        '─': L | R, '━': L | R | H, '│': U | D, '┃': U | D | H, '┌': R | D, '┏': R | D | H,
        '┐': L | D, '┓': L | D | H, '└': R | U, '┗': R | U | H, '┘': L | U, '┛': L | U | H,
        '├': U | D | R, '┣': U | D | R | H, '┤': U | D | L, '┫': U | D | L | H,
        '┬': L | R | D, '┳': L | R | D | H, '┴': L | R | U, '┻': L | R | U | H,
        '┼': L | R | U | D, '╋': L | R | U | D | H,
    };
    const decoder = new TextDecoder('gbk');
    const units = (size) => (size === MEDIUM ? 3 : size === LARGE ? 4 : 2);

    function decodePair(a, b) {
        if (a < 0xa1 || a > 0xf7 || b < 0xa1 || b > 0xfe) return '';
        const text = decoder.decode(new Uint8Array([a, b]));
        return text.length === 1 && text !== '\ufffd' ? text : '';
    }

    function parse(data) {
        const pages = [];
        let page = { lines: [], columns: 0 }, line = newLine(), column = 0, used = 0, size = NORMAL;
        function newLine() { return { glyphs: [], rule: false, height: NORMAL, columns: 0 }; }
        const at = (i, what) => what.every((b, k) => data[i + k] === b);
        function endLine() {
            const u = line.rule ? 2 : units(line.height);
            if (used + u > FORM_UNITS && page.lines.length > 0) endPage();
            used += u;
            page.columns = Math.max(page.columns, line.columns);
            page.lines.push(line);
            line = newLine();
            column = 0;
        }
        function endPage() {
            pages.push(page);
            page = { lines: [], columns: 0 };
            used = 0;
        }
        function place(glyph) {
            if (column + glyph.columns > WIDE_COLUMNS) endLine();
            glyph.column = column;
            column += glyph.columns;
            line.columns = Math.max(line.columns, column);
            if (glyph.size > line.height) line.height = glyph.size;
            line.glyphs.push(glyph);
        }
        for (let i = 0; i < data.length;) {
            const b = data[i];
            if (b === 0x60) {
                if (at(i, LARGE_ON)) { size = LARGE; i += LARGE_ON.length; continue; }
                if (at(i, MEDIUM_ON)) { size = MEDIUM; i += MEDIUM_ON.length; continue; }
                if (at(i, NORMAL_ON)) { size = NORMAL; i += NORMAL_ON.length; continue; }
                const after = i + RULE.length;
                if (line.glyphs.length === 0 && !line.rule && at(i, RULE) &&
                    (after === data.length || data[after] === 0x0a || data[after] === 0x0c)) {
                    line.rule = true;
                    i = after;
                    continue;
                }
            }
            if (b === 0x0a) { endLine(); i += 1; continue; }
            if (b === 0x0c) {
                if (line.glyphs.length > 0 || line.rule) endLine();
                endPage();
                i += 1;
                continue;
            }
            if (b === 0x0d) { column = 0; i += 1; continue; }
            if (b === 0x09) {
                const next = (Math.floor(column / 8) + 1) * 8;
                if (next >= WIDE_COLUMNS) endLine(); else column = next;
                i += 1;
                continue;
            }
            const width = size === NORMAL ? 1 : 2;
            if (b >= 0x80 && i + 1 < data.length && data[i + 1] >= 0x80) {
                const text = decodePair(b, data[i + 1]);
                place({ text, columns: 2 * width, size, arms: ARMS[text] || 0, substitute: text === '' });
                i += 2;
            } else {
                const printable = b >= 0x20 && b < 0x7f;
                place({ text: printable ? String.fromCharCode(b) : '', columns: width, size, arms: 0,
                        substitute: !printable });
                i += 1;
            }
        }
        if (line.glyphs.length > 0 || line.rule) endLine();
        if (page.lines.length > 0) endPage();
        return pages;
    }

    const SVG = 'http://www.w3.org/2000/svg';
    function element(name, attributes) {
        const e = document.createElementNS(SVG, name);
        for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, String(v));
        return e;
    }

    function render(page) {
        const wide = page.columns > NORMAL_COLUMNS;
        const width = wide ? 14.875 * 72 : 9.5 * 72;
        const carriage = wide ? WIDE_COLUMNS : NORMAL_COLUMNS;
        const left = (width - carriage * COLUMN) / 2;
        const svg = element('svg', {
            class: 'page ' + (wide ? 'wide' : 'normal'), viewBox: `0 0 ${width} ${PAPER_HEIGHT}`,
            width: `${width / 72}in`, height: `${PAPER_HEIGHT / 72}in`,
        });
        let top = TOP;
        for (const line of page.lines) {
            const height = (line.rule ? 2 : units(line.height)) * ROW_UNIT;
            if (line.rule) {
                const y = top + height / 2;
                svg.appendChild(element('line', { x1: left, y1: y, x2: left + carriage * COLUMN, y2: y,
                                                   stroke: '#000', 'stroke-width': 0.8 }));
            }
            // Text in runs of one size, so that the PDF's text reads as words.
            let run = null;
            const flush = () => {
                if (run === null) return;
                const fontSize = units(run.size) * ROW_UNIT * 0.85;
                const t = element('text', {
                    x: run.x, y: top + height - height * 0.22, 'font-size': fontSize,
                    textLength: run.columns * COLUMN, lengthAdjust: 'spacingAndGlyphs',
                });
                t.textContent = run.text;
                svg.appendChild(t);
                run = null;
            };
            for (const g of line.glyphs) {
                const x0 = left + g.column * COLUMN, w = g.columns * COLUMN;
                if (g.arms || g.substitute || g.text === ' ') {
                    flush();
                    if (g.arms) drawArms(svg, g.arms, x0, top, w, height);
                    if (g.substitute) drawCrossedBox(svg, x0, top, w, height);
                    continue;
                }
                if (run !== null && (run.size !== g.size || run.end !== g.column)) flush();
                if (run === null) run = { x: x0, size: g.size, text: '', columns: 0, end: g.column };
                run.text += g.text;
                run.columns += g.columns;
                run.end = g.column + g.columns;
            }
            flush();
            top += height;
        }
        return svg;
    }

    function drawArms(svg, arms, x, y, w, h) {
        const cx = x + w / 2, cy = y + h / 2;
        const stroke = { stroke: '#000', 'stroke-width': arms & H ? 1.6 : 0.7, 'stroke-linecap': 'square' };
        if (arms & L) svg.appendChild(element('line', { x1: x, y1: cy, x2: cx, y2: cy, ...stroke }));
        if (arms & R) svg.appendChild(element('line', { x1: cx, y1: cy, x2: x + w, y2: cy, ...stroke }));
        if (arms & U) svg.appendChild(element('line', { x1: cx, y1: y, x2: cx, y2: cy, ...stroke }));
        if (arms & D) svg.appendChild(element('line', { x1: cx, y1: cy, x2: cx, y2: y + h, ...stroke }));
    }

    function drawCrossedBox(svg, x, y, w, h) {
        const s = { stroke: '#000', 'stroke-width': 0.5, fill: 'none' };
        svg.appendChild(element('rect', { x: x + 1, y: y + 1, width: w - 2, height: h - 2, ...s }));
        svg.appendChild(element('line', { x1: x + 1, y1: y + 1, x2: x + w - 1, y2: y + h - 1, ...s }));
        svg.appendChild(element('line', { x1: x + w - 1, y1: y + 1, x2: x + 1, y2: y + h - 1, ...s }));
    }

    return { parse, render };
})();
