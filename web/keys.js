// The keyboard of the page as the PC's BIOS reports it: a BIOS word (scan
// code in the high byte, ASCII in the low byte) for a key pressed, and the
// keystrokes of committed text (the input method's, or pasted): an ASCII
// character is the key that types it, a GB2312 character two keystrokes of
// scan code 0 carrying its two bytes, and a character GB2312 lacks the
// rejected keystroke (0xFFFF), for which the system sounds the alarm.
'use strict';

const PageKeys = (() => {
    // KeyboardEvent.code: scan code, unshifted and shifted ASCII (US layout).
    const KEYS = {
        Escape: [0x01, 0x1b, 0x1b], Backspace: [0x0e, 0x08, 0x08], Tab: [0x0f, 0x09, 0x00],
        Enter: [0x1c, 0x0d, 0x0d], NumpadEnter: [0x1c, 0x0d, 0x0d], Space: [0x39, 0x20, 0x20],
        Minus: [0x0c, 0x2d, 0x5f], Equal: [0x0d, 0x3d, 0x2b], BracketLeft: [0x1a, 0x5b, 0x7b],
        BracketRight: [0x1b, 0x5d, 0x7d], Semicolon: [0x27, 0x3b, 0x3a], Quote: [0x28, 0x27, 0x22],
        Backquote: [0x29, 0x60, 0x7e], Backslash: [0x2b, 0x5c, 0x7c], Comma: [0x33, 0x2c, 0x3c],
        Period: [0x34, 0x2e, 0x3e], Slash: [0x35, 0x2f, 0x3f],
        NumpadDivide: [0x35, 0x2f, 0x2f], NumpadMultiply: [0x37, 0x2a, 0x2a],
        NumpadSubtract: [0x4a, 0x2d, 0x2d], NumpadAdd: [0x4e, 0x2b, 0x2b],
        Home: [0x47, 0, 0], ArrowUp: [0x48, 0, 0], PageUp: [0x49, 0, 0], ArrowLeft: [0x4b, 0, 0],
        ArrowRight: [0x4d, 0, 0], End: [0x4f, 0, 0], ArrowDown: [0x50, 0, 0],
        PageDown: [0x51, 0, 0], Insert: [0x52, 0, 0], Delete: [0x53, 0, 0],
    };
    const digits = '1234567890', shiftedDigits = '!@#$%^&*()';
    for (let i = 0; i < 10; ++i)
        KEYS['Digit' + digits[i]] = [0x02 + i, digits.charCodeAt(i), shiftedDigits.charCodeAt(i)];
    const rows = [['qwertyuiop', 0x10], ['asdfghjkl', 0x1e], ['zxcvbnm', 0x2c]];
    for (const [letters, first] of rows)
        for (let i = 0; i < letters.length; ++i)
            KEYS['Key' + letters[i].toUpperCase()] =
                [first + i, letters.charCodeAt(i), letters.toUpperCase().charCodeAt(i)];
    for (let i = 1; i <= 10; ++i) KEYS['F' + i] = [0x3a + i, 0, 0];
    // The keypad: digits with Num Lock, the cursor keys without.
    const pad = { 7: 0x47, 8: 0x48, 9: 0x49, 4: 0x4b, 5: 0x4c, 6: 0x4d, 1: 0x4f, 2: 0x50, 3: 0x51, 0: 0x52 };
    for (const [digit, scan] of Object.entries(pad)) KEYS['Numpad' + digit] = [scan, 0x30 + Number(digit), 0x30 + Number(digit)];
    KEYS.NumpadDecimal = [0x53, 0x2e, 0x2e];

    // The key of the main keyboard that types an ASCII character.
    const SCAN_OF_ASCII = new Map();
    for (const [code, [scan, normal, shifted]] of Object.entries(KEYS)) {
        if (code.startsWith('Numpad')) continue;
        if (normal >= 0x20 && !SCAN_OF_ASCII.has(normal)) SCAN_OF_ASCII.set(normal, scan);
        if (shifted >= 0x20 && !SCAN_OF_ASCII.has(shifted)) SCAN_OF_ASCII.set(shifted, scan);
    }

    // The BIOS word of a key press; 0 for a key the BIOS does not report.
    // A key that types one ASCII character types what the page's layout says
    // (event.key); the table's characters stand in where it says none.
    function biosKey(event) {
        const entry = KEYS[event.code];
        if (!entry) return 0;
        const [scan, normal, shifted] = entry;
        const caps = event.getModifierState ? event.getModifierState('CapsLock') : false;
        const numLock = event.getModifierState ? event.getModifierState('NumLock') : true;
        const keypad = /^Numpad(\d|Decimal)$/.test(event.code);
        const letter = normal >= 0x61 && normal <= 0x7a;
        let ascii = event.shiftKey ? shifted : normal;
        if (letter && caps) ascii = event.shiftKey ? normal : shifted;
        const typed = event.key && event.key.length === 1 ? event.key.charCodeAt(0) : 0;
        if (normal >= 0x20 && typed >= 0x20 && typed < 0x7f) ascii = typed;
        if (keypad && !numLock) ascii = 0;  // the keypad's cursor keys
        if (letter && event.ctrlKey) ascii = normal - 0x60;
        if (event.altKey) ascii = 0;
        return (scan << 8) | ascii;
    }

    // Whether the press types text that the text path delivers instead (a
    // printable character without Ctrl or Alt, on a key of another layout).
    function typesForeignText(event) {
        return event.key.length === 1 && !event.ctrlKey && !event.altKey && !KEYS[event.code];
    }

    // Unicode character -> [lead, trail] of GB2312, built once from the
    // browser's GBK decoder over the GB2312 rows.
    let gb2312 = null;
    function table() {
        if (gb2312) return gb2312;
        gb2312 = new Map();
        const decoder = new TextDecoder('gbk');
        for (let lead = 0xa1; lead <= 0xf7; ++lead) {
            for (let trail = 0xa1; trail <= 0xfe; ++trail) {
                const text = decoder.decode(new Uint8Array([lead, trail]));
                if (text.length === 1 && text !== '\ufffd' && !gb2312.has(text))
                    gb2312.set(text, [lead, trail]);
            }
        }
        // The same marks under the other code points that stand for them.
        const aliases = [['\u2015', '\u2014'], ['\u30fb', '\u00b7'], ['\u301c', '\uff5e'], ['\u2225', '\u2016']];
        for (const [alias, known] of aliases)
            if (!gb2312.has(alias) && gb2312.has(known)) gb2312.set(alias, gb2312.get(known));
        return gb2312;
    }

    const REJECTED = 0xffff;
    // The keystrokes of committed text.
    function textKeys(text) {
        const keys = [];
        const chars = Array.from(text);
        for (let i = 0; i < chars.length; ++i) {
            const c = chars[i];
            const code = c.codePointAt(0);
            if (code >= 0x20 && code < 0x7f) {
                keys.push(((SCAN_OF_ASCII.get(code) || 0) << 8) | code);
            } else if (c === '\r' || c === '\n') {
                if (c === '\r' && chars[i + 1] === '\n') ++i;
                keys.push(0x1c0d);  // pasted lines end with Enter
            } else if (c === '\t') {
                keys.push(0x0f09);
            } else if (table().has(c)) {
                const [lead, trail] = table().get(c);
                keys.push(lead, trail);
            } else {
                keys.push(REJECTED);
            }
        }
        return keys;
    }

    return { biosKey, typesForeignText, textKeys, REJECTED };
})();

if (typeof module !== 'undefined') module.exports = PageKeys;
