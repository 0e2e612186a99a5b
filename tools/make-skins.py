#!/usr/bin/env python3
"""Writes the four skin folders under assets/skins: the skin file, the style sheet and the
pictures (title band, search frame, tab pictures), drawn here as plain PNG files."""
import os
import struct
import sys
import zlib

COLOURS = {
    # name: (header, window, light, text, highlight)
    "蓝色": ("#2B6CB0", "#EAF2FB", "#90B4DA", "#1A202C", "#CFE3F7"),
    "灰色": ("#4A5568", "#EDF0F3", "#A0AEC0", "#1A202C", "#D9DEE5"),
    "绿色": ("#2F855A", "#E9F6EE", "#8CCBA6", "#1A202C", "#C9EBD6"),
    "红色": ("#C53030", "#FBECEC", "#E09A9A", "#1A202C", "#F6D2D2"),
}


def rgb(hexcode):
    return tuple(int(hexcode[i : i + 2], 16) for i in (1, 3, 5))


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def png(path, width, height, pixel):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        f.write(chunk(b"IEND", b""))


def gradient(top, bottom):
    return lambda x, y, h: mix(top, bottom, y / max(1, h - 1))


def icon(kind, fg):
    """A small glyph for a tab: friend (two heads), meeting (table), Communicater (clock),
    addcustomer (head and plus), addgroup (folder and plus), space (nothing)."""

    def inside(x, y):
        cx, cy = x - 12, y - 14
        if kind == "friend":
            return (cx + 3) ** 2 + (cy + 4) ** 2 < 12 or (cx - 4) ** 2 + (cy + 3) ** 2 < 10 or (cy > 2 and cy < 7 and abs(cx) < 8)
        if kind == "meeting":
            return (abs(cy) < 2 and abs(cx) < 9) or (cy >= 2 and cy < 8 and abs(abs(cx) - 6) < 1.5)
        if kind == "Communicater":
            d = cx * cx + cy * cy
            return (50 < d < 72) or (cx == 0 and -6 < cy <= 0) or (cy == 0 and 0 <= cx < 5)
        if kind == "addcustomer":
            return (cx + 3) ** 2 + (cy + 3) ** 2 < 14 or (cy > 3 and cy < 8 and abs(cx + 3) < 6) or (abs(cx - 6) < 1 and abs(cy + 3) < 4) or (abs(cy + 3) < 1 and abs(cx - 6) < 4)
        if kind == "addgroup":
            return (abs(cx + 2) < 7 and -2 < cy < 7) or (-9 < cx < -2 and -4 < cy <= -2) or (abs(cx - 7) < 1 and abs(cy + 5) < 4) or (abs(cy + 5) < 1 and abs(cx - 7) < 4)
        return False

    return lambda x, y: fg if inside(x, y) else None


def main(root):
    for name, (header, window, light, text, highlight) in COLOURS.items():
        h, w_, l_, t_, hi = rgb(header), rgb(window), rgb(light), rgb(text), rgb(highlight)
        folder = os.path.join(root, name)
        os.makedirs(folder, exist_ok=True)
        pictures = {}

        def put(key, width, height, fn):
            file = key + ".png"
            png(os.path.join(folder, file), width, height, fn)
            pictures[key] = file

        put("ImageTitle", 240, 24, lambda x, y: mix(h, mix(h, w_, 0.35), y / 23))
        put("ImageFindLeft", 6, 24, lambda x, y: l_ if x == 0 or y in (0, 23) else (255, 255, 255))
        put("ImageFindCenter", 160, 24, lambda x, y: l_ if y in (0, 23) else (255, 255, 255))
        put("ImageFindRight", 24, 24, lambda x, y: l_ if (x == 23 or y in (0, 23) or ((x - 10) ** 2 + (y - 10) ** 2 in range(20, 32)) or (x - y == 0 and 14 < x < 19)) else (255, 255, 255))
        states = {"default": mix(w_, l_, 0.3), "move": mix(w_, hi, 0.8), "down": (255, 255, 255)}
        for kind in ("space", "friend", "meeting", "Communicater", "addcustomer", "addgroup"):
            for state, back in states.items():
                glyph = icon(kind, h if state != "default" else mix(h, l_, 0.3))
                underline = h if state == "down" else back
                put(f"{kind}_{state}", 25, 28, lambda x, y, g=glyph, b=back, u=underline: (u if y >= 26 else (g(x, y) or b)))
        put("SkinStrip", 96, 14, lambda x, y: rgb(list(COLOURS.values())[min(3, x // 24)][0]) if x % 24 not in (0, 23) else (255, 255, 255))

        qss = f"""QWidget {{ font-family: "Noto Sans CJK SC", "WenQuanYi Zen Hei", sans-serif; font-size: 12px; color: {text}; }}
QWidget#form_main, QMainWindow, QDialog {{ background: {window}; }}
QWidget#Panel_top QLabel, QWidget#Panel_top QToolButton {{ color: white; }}
QWidget#Panel_top QToolButton {{ color: white; background: transparent; border: none; border-radius: 3px; padding: 2px 4px; }}
QWidget#Panel_top QToolButton:hover {{ background: rgba(0, 0, 0, 60); }}
QWidget#Panel_top QToolButton:pressed {{ background: rgba(0, 0, 0, 100); }}
QWidget#Panel_left, QWidget#Panel_bottom {{ background: {highlight}; }}
QPushButton {{ background: {header}; color: white; border: none; border-radius: 3px; padding: 4px 14px; }}
QPushButton:hover {{ background: {light}; }}
QPushButton:disabled {{ background: #A0AEC0; }}
QLineEdit, QComboBox {{ border: 1px solid {light}; border-radius: 3px; padding: 3px; background: white; color: {text}; }}
QListWidget#FindResultList {{ background: white; border: 1px solid {light}; }}
QTreeView {{ background: white; border: none; selection-background-color: {highlight}; }}
QTabBar::tab {{ padding: 4px 10px; }}
QTabBar::tab:selected {{ background: white; border-bottom: 2px solid {header}; }}
QMenu {{ background: white; border: 1px solid {light}; }}
QMenu::item:selected {{ background: {highlight}; color: {text}; }}
"""
        with open(os.path.join(folder, "style.qss"), "w", encoding="utf-8") as f:
            f.write(qss)
        skn = f"[Skin]\r\nName={name}\r\nStyleSheet=style.qss\r\n\r\n[Colors]\r\nWindow={window}\r\nHeader={header}\r\nText={text}\r\nHighlight={highlight}\r\n\r\n[Pictures]\r\n"
        skn += "".join(f"{k}={v}\r\n" for k, v in sorted(pictures.items()))
        with open(os.path.join(folder, name + ".skn"), "wb") as f:
            f.write(skn.encode("gbk"))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "assets", "skins"))
