#!/usr/bin/env python3
"""Makes the sample disc's whole-screen pictures (data/textures/boot/*.png) and the loading icon
(data/textures/hud/load_icon.png): the boot's safety warning in English, German, French, Spanish
and Italian (two pages of two pictures each, their words laid out clear of the remote's picture,
which is checked), the picture of the stick controller plugged into the remote, the
logo screen, and the loading screens shown while a mission's world loads (one for each mission,
without words but the game's name: the game writes the mission's name and task over it in the
player's language, and one for a mission that names none). Each screen is drawn once at the screen's 640 by 480 and
cut into the two pictures the game draws over its upper and lower halves, each 512 by 256, as
the game maps them: the warnings and the logos fill their halves, a loading screen's upper
picture loses its top eighth and its lower picture its bottom eighth. The loading screen of a
mission that names none is one picture the game draws over both halves: a night sky whose stars
do not show where its halves meet. Run it again after changing
a screen; the pictures are kept in the repository.

    python3 tools/sampledata/make_boot_textures.py data/textures
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import pixelfont  # noqa: E402
from make_textures import write_png  # noqa: E402

W, H = 640, 480


class Screen:
    """The screen, 640 by 480, rows from the top, RGB floats 0..255."""

    def __init__(self, top, bottom):
        self.lines = []  # (x0, y0, x1, y1, words) of every line of words drawn, accents and cedillas within
        self.px = []
        for y in range(H):
            t = y / (H - 1)
            c = [top[i] * (1 - t) + bottom[i] * t for i in range(3)]
            self.px.append([list(c) for _ in range(W)])

    def blend(self, x, y, colour, alpha):
        if 0 <= x < W and 0 <= y < H:
            p = self.px[y][x]
            for i in range(3):
                p[i] = p[i] * (1 - alpha) + colour[i] * alpha

    def rect(self, x0, y0, x1, y1, colour, alpha=1.0):
        for y in range(max(0, int(y0)), min(H, int(y1))):
            for x in range(max(0, int(x0)), min(W, int(x1))):
                self.blend(x, y, colour, alpha)

    def shape(self, inside, box, colour):
        """Fills where inside(x, y) holds, four samples a pixel for a soft edge."""
        x0, y0, x1, y1 = (int(v) for v in box)
        for y in range(max(0, y0), min(H, y1 + 1)):
            for x in range(max(0, x0), min(W, x1 + 1)):
                n = sum(inside(x + dx, y + dy) for dx in (0.25, 0.75) for dy in (0.25, 0.75))
                if n:
                    self.blend(x, y, colour, n / 4)

    def disc(self, cx, cy, r, colour):
        self.shape(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, (cx - r, cy - r, cx + r, cy + r), colour)

    def rounded(self, x0, y0, x1, y1, r, colour):
        def inside(x, y):
            qx = max(x0 + r - x, 0, x - (x1 - r))
            qy = max(y0 + r - y, 0, y - (y1 - r))
            return x0 <= x <= x1 and y0 <= y <= y1 and qx * qx + qy * qy <= r * r

        self.shape(inside, (x0, y0, x1, y1), colour)

    def ring(self, cx, cy, r0, r1, colour):
        self.shape(lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1, (cx - r1, cy - r1, cx + r1, cy + r1),
                   colour)

    def line(self, ax, ay, bx, by, half, colour):
        def inside(x, y):
            dx, dy = bx - ax, by - ay
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
            px, py = ax + t * dx - x, ay + t * dy - y
            return px * px + py * py <= half * half

        self.shape(inside, (min(ax, bx) - half, min(ay, by) - half, max(ax, bx) + half, max(ay, by) + half), colour)

    def text(self, x, y, words, scale, colour, shadow=None):
        """A line of the pixel font, its top-left at (x, y); x None centres it."""
        if x is None:
            x = (W - pixelfont.width(words) * scale) // 2
        self.lines.append((x, y - 2 * scale, x + pixelfont.width(words) * scale, y + 9 * scale, words))
        for layer, (dx, dy, c) in enumerate(((max(1, scale // 2), max(1, scale // 2), shadow), (0, 0, colour))):
            if c is None:
                continue
            for i, ch in enumerate(words):
                for cx, cy in pixelfont.cells(ch):
                    gx = x + (i * pixelfont.ADVANCE + cx) * scale + dx
                    gy = y + cy * scale + dy
                    self.rect(gx, gy, gx + scale, gy + scale, c)
        return y + 7 * scale

    def paragraph(self, y, words, scale, colour, width=560, gap=None, shadow=None):
        """Words wrapped to lines of at most width pixels, each centred; the y below the last."""
        gap = gap if gap is not None else scale * 5
        lines, line = [], ""
        for word in words.split():
            trial = (line + " " + word).strip()
            if pixelfont.width(trial) * scale > width and line:
                lines.append(line)
                line = word
            else:
                line = trial
        if line:
            lines.append(line)
        for line in lines:
            y = self.text(None, y, line, scale, colour, shadow) + gap
        return y

    def sample(self, x, y):
        """The colour at a point between pixel centres, bilinear."""
        x = min(max(x - 0.5, 0.0), W - 1.0)
        y = min(max(y - 0.5, 0.0), H - 1.0)
        x0, y0 = int(x), int(y)
        x1, y1 = min(x0 + 1, W - 1), min(y0 + 1, H - 1)
        tx, ty = x - x0, y - y0
        out = []
        for i in range(3):
            top = self.px[y0][x0][i] * (1 - tx) + self.px[y0][x1][i] * tx
            bottom = self.px[y1][x0][i] * (1 - tx) + self.px[y1][x1][i] * tx
            out.append(int(round(top * (1 - ty) + bottom * ty)))
        return out


def halves(screen, crop):
    """The upper and the lower picture (512 by 256) of a screen. crop is the share of the upper
    picture's top rows and of the lower picture's bottom rows that the game leaves off screen."""
    pictures = []
    for upper in (True, False):
        rows = []
        for r in range(256):
            t = (r + 0.5) / 256
            if upper:
                sy = (t - crop) / (1 - crop) * 240
            else:
                sy = 240 + t / (1 - crop) * 240
            rows.append([c for col in range(512) for c in screen.sample((col + 0.5) * W / 512, sy) + [255]])
        pictures.append(rows)
    return pictures


def save_pair(folder, stem, screen, crop):
    upper, lower = halves(screen, crop)
    write_png(os.path.join(folder, stem + "_top.png"), 512, 256, upper)
    write_png(os.path.join(folder, stem + "_bottom.png"), 512, 256, lower)


GOLD = (255, 214, 110)
CREAM = (255, 246, 222)
INK = (18, 20, 34)
SHADOW = (6, 8, 16)

WARNINGS = {
    "en": [
        ("WARNING: HEALTH AND SAFETY", [
            "BEFORE YOU PLAY, PUT THE REMOTE'S STRAP ROUND YOUR WRIST AND HOLD THE REMOTE FIRMLY.",
            "LEAVE ROOM ROUND YOU: KEEP CLEAR OF PEOPLE, FURNITURE AND WINDOWS WHILE YOU SWING.",
        ], "PRESS ANY BUTTON TO GO ON"),
        ("TAKE A BREAK", [
            "REST FOR 10 TO 15 MINUTES EVERY HOUR, AND STOP IF YOUR HANDS, WRISTS OR EYES GROW TIRED OR SORE.",
            "PLAY IN A WELL-LIT ROOM, AT A SAFE DISTANCE FROM THE SCREEN.",
        ], "PRESS ANY BUTTON TO GO ON"),
    ],
    "de": [
        ("WARNUNG: GESUNDHEIT UND SICHERHEIT", [
            "LEGE VOR DEM SPIEL DIE SCHLAUFE DER FERNBEDIENUNG UM DEIN HANDGELENK UND HALTE SIE FEST.",
            "SORGE FÜR PLATZ: HALTE ABSTAND ZU MENSCHEN, MÖBELN UND FENSTERN, WENN DU SCHWINGST.",
        ], "DRÜCKE EINE TASTE"),
        ("MACH EINE PAUSE", [
            "RUHE DICH JEDE STUNDE 10 BIS 15 MINUTEN AUS, UND HÖR AUF, WENN HÄNDE, HANDGELENKE ODER AUGEN MÜDE"
            " WERDEN ODER SCHMERZEN.",
            "SPIELE IN EINEM HELLEN RAUM, MIT GENUG ABSTAND ZUM BILDSCHIRM.",
        ], "DRÜCKE EINE TASTE"),
    ],
    "fr": [
        ("ATTENTION : SANTÉ ET SÉCURITÉ", [
            "AVANT DE JOUER, PASSEZ LA DRAGONNE DE LA TÉLÉCOMMANDE À VOTRE POIGNET ET TENEZ-LA BIEN.",
            "GARDEZ DE LA PLACE AUTOUR DE VOUS : LOIN DES PERSONNES, DES MEUBLES ET DES FENÊTRES.",
        ], "APPUYEZ SUR UN BOUTON"),
        ("FAITES UNE PAUSE", [
            "REPOSEZ-VOUS 10 À 15 MINUTES CHAQUE HEURE, ET ARRÊTEZ SI VOS MAINS, VOS POIGNETS OU VOS YEUX SONT"
            " FATIGUÉS OU DOULOUREUX.",
            "JOUEZ DANS UNE PIÈCE BIEN ÉCLAIRÉE, À BONNE DISTANCE DE L'ÉCRAN.",
        ], "APPUYEZ SUR UN BOUTON"),
    ],
    "es": [
        ("ADVERTENCIA: SALUD Y SEGURIDAD", [
            "ANTES DE JUGAR, PÁSATE LA CORREA DEL MANDO POR LA MUÑECA Y SUJETA EL MANDO CON FIRMEZA.",
            "DEJA ESPACIO A TU ALREDEDOR: LEJOS DE PERSONAS, MUEBLES Y VENTANAS.",
        ], "PULSA CUALQUIER BOTÓN"),
        ("¿CANSADO? ¡HAZ UNA PAUSA!", [
            "DESCANSA DE 10 A 15 MINUTOS CADA HORA, Y PARA SI TIENES LAS MANOS, LAS MUÑECAS O LOS OJOS CANSADOS"
            " O DOLORIDOS.",
            "JUEGA EN UNA HABITACIÓN BIEN ILUMINADA, A UNA DISTANCIA SEGURA DE LA PANTALLA.",
        ], "PULSA CUALQUIER BOTÓN"),
    ],
    "it": [
        ("ATTENZIONE: SALUTE E SICUREZZA", [
            "PRIMA DI GIOCARE, INFILA AL POLSO IL CINTURINO DEL TELECOMANDO E TIENILO BENE.",
            "LASCIA SPAZIO INTORNO A TE: LONTANO DA PERSONE, MOBILI E FINESTRE.",
        ], "PREMI UN PULSANTE"),
        ("FAI UNA PAUSA", [
            "RIPOSATI DA 10 A 15 MINUTI OGNI ORA, E SMETTI SE MANI, POLSI O OCCHI SONO STANCHI O DOLORANTI.",
            "GIOCA IN UNA STANZA BEN ILLUMINATA E NON TROPPO VICINO ALLO SCHERMO: È PIÙ SICURO PER GLI OCCHI.",
        ], "PREMI UN PULSANTE"),
    ],
}


def remote(s, cx, cy, angle, colour=(236, 238, 242)):
    """The remote, a rounded bar 40 by 150 pixels, turned by angle (radians) round its centre,
    with its cross and its round button."""
    ca, sa = math.cos(angle), math.sin(angle)

    def local(x, y):
        dx, dy = x - cx, y - cy
        return dx * ca + dy * sa, -dx * sa + dy * ca

    def body(x, y):
        lx, ly = local(x, y)
        qx, qy = max(abs(lx) - 8, 0), max(abs(ly) - 63, 0)
        return qx * qx + qy * qy <= 144

    s.shape(body, (cx - 90, cy - 90, cx + 90, cy + 90), colour)

    def at(lx, ly):
        return cx + lx * ca - ly * sa, cy + lx * sa + ly * ca

    px, py = at(0, -45)
    s.line(*at(-9, -45), *at(9, -45), 3, (60, 64, 80))
    s.line(*at(0, -54), *at(0, -36), 3, (60, 64, 80))
    bx, by = at(0, -18)
    s.disc(bx, by, 7, (200, 60, 60))
    return at


# The remote of the warning's first page: its centre and its tilt.
REMOTE_X, REMOTE_Y, REMOTE_TILT = 44, 104, -0.12


def remote_boxes():
    """The boxes (x0, y0, x1, y1) that the first page's remote and its strap's ring cover, which
    no words may enter."""
    ca, sa = math.cos(REMOTE_TILT), math.sin(REMOTE_TILT)
    corners = [(REMOTE_X + lx * ca - ly * sa, REMOTE_Y + lx * sa + ly * ca) for lx in (-20, 20) for ly in (-75, 75)]
    body = (min(x for x, _ in corners), min(y for _, y in corners), max(x for x, _ in corners),
            max(y for _, y in corners))
    ex, ey = REMOTE_X - 70 * sa, REMOTE_Y + 70 * ca  # the remote's foot, where the strap hangs
    ring = (ex - 4 - 15, ey + 20 - 15, ex - 4 + 15, ey + 20 + 15)
    return [body, ring]


def check_layout(s, keep_clear, bottom, what):
    """Every line of words lies on the screen, above bottom, and clear of the keep_clear boxes:
    a warning whose words are cut or hidden is not made."""
    for x0, y0, x1, y1, words in s.lines:
        if x0 < 0 or x1 > W or y0 < 0 or y1 > H:
            raise ValueError("%s: %r runs off the screen" % (what, words))
        if y1 > bottom:
            raise ValueError("%s: %r runs into the words at the foot" % (what, words))
        for bx0, by0, bx1, by1 in keep_clear:
            if x0 < bx1 and bx0 < x1 and y0 < by1 and by0 < y1:
                raise ValueError("%s: %r lies under the picture of the remote" % (what, words))


def warning_screen(title, paragraphs, footer, page, what):
    s = Screen((20, 34, 70), (8, 12, 30))
    s.rect(0, 0, W, 6, GOLD)
    s.rect(0, H - 6, W, H, GOLD)
    # A sign: a triangle with a mark on the first page, a clock face on the second.
    if page == 0:
        def triangle(x, y):
            return 38 <= y <= 84 and abs(x - 320) <= (y - 38) * 0.62

        s.shape(triangle, (280, 36, 360, 86), GOLD)
        s.rect(317, 50, 323, 72, INK)
        s.rect(317, 76, 323, 82, INK)
    else:
        s.ring(320, 62, 22, 27, GOLD)
        s.line(320, 62, 320, 46, 2.5, GOLD)
        s.line(320, 62, 332, 68, 2.5, GOLD)
    # The first page's remote stands in the upper left corner: the heading is wrapped to stay
    # right of it and the paragraphs begin below its strap.
    keep_clear = remote_boxes() if page == 0 else []
    left = max(x1 for _, _, x1, _ in keep_clear) + 8 if keep_clear else 20
    y = s.paragraph(100, title, 4, GOLD, width=W - 2 * left, shadow=SHADOW) + 10
    if keep_clear:
        y = max(y, int(keep_clear[-1][3]) + 12)
    for text in paragraphs:
        y = s.paragraph(y, text, 3, CREAM, width=580, gap=9, shadow=SHADOW) + 14
    if page == 0:
        # The remote, its strap hanging from its foot.
        at = remote(s, REMOTE_X, REMOTE_Y, REMOTE_TILT)
        ex, ey = at(0, 70)
        s.ring(ex - 4, ey + 20, 11, 15, GOLD)
        s.line(ex, ey, ex - 2, ey + 6, 2, GOLD)
    # The footer's accents reach 4 pixels above it; the paragraphs end a little above them.
    check_layout(s, keep_clear, H - 40 - 4 - 4, what)
    s.text(None, H - 40, footer, 2, (170, 182, 214))
    return s


def stick_screen():
    """The remote and the stick controller joined by its cord, with a check mark: the game is
    played with both. Without words, so that it serves every language."""
    s = Screen((244, 246, 250), (196, 206, 224))
    at = remote(s, 250, 250, -0.12, colour=(255, 255, 255))
    bx, by = at(0, 76)
    # The stick controller: a rounded body with its stick.
    sx, sy = 430, 270

    def stick_body(x, y):
        dx, dy = (x - sx) / 34.0, (y - sy) / 62.0
        return dx * dx + dy * dy <= 1.0

    s.shape(stick_body, (sx - 40, sy - 70, sx + 40, sy + 70), (70, 76, 92))
    s.disc(sx, sy - 30, 15, (40, 44, 56))
    s.disc(sx, sy - 30, 9, (120, 126, 140))
    # The cord from the foot of the remote to the top of the stick controller.
    last = (bx, by)
    for i in range(1, 21):
        t = i / 20
        x = bx + (sx - bx) * t
        y = by + 40 * math.sin(math.pi * t) + (sy - 62 - by) * t
        s.line(last[0], last[1], x, y, 2.5, (40, 44, 56))
        last = (x, y)
    # The check mark in a green disc.
    s.disc(540, 160, 34, (60, 160, 90))
    s.line(524, 160, 536, 174, 5, (255, 255, 255))
    s.line(536, 174, 558, 146, 5, (255, 255, 255))
    return s


def logo_screen():
    s = Screen((6, 8, 14), (14, 18, 34))
    # A weather vane: its arrow over a compass of four points.
    cx, cy = 320, 160
    s.ring(cx, cy, 70, 74, GOLD)
    for a in range(4):
        ang = a * math.pi / 2
        s.line(cx + 80 * math.cos(ang), cy + 80 * math.sin(ang), cx + 92 * math.cos(ang), cy + 92 * math.sin(ang), 3,
               GOLD)
    s.line(cx - 62, cy + 18, cx + 52, cy - 16, 4, CREAM)

    def head(x, y):
        # A triangle pointing along the arrow, its tip at (cx + 66, cy - 20).
        ux, uy = 0.958, -0.287
        lx, ly = (x - (cx + 66)) * ux + (y - (cy - 20)) * uy, -(x - (cx + 66)) * uy + (y - (cy - 20)) * ux
        return -26 <= lx <= 0 and abs(ly) <= -lx * 0.55

    s.shape(head, (cx + 30, cy - 50, cx + 80, cy + 10), CREAM)
    s.rect(cx - 70, cy + 8, cx - 56, cy + 30, CREAM)
    s.disc(cx, cy, 7, GOLD)
    s.text(None, 268, "BRISVANE", 8, GOLD, shadow=(60, 40, 10))
    s.text(None, 340, "ENGINE", 4, CREAM)
    s.text(None, 410, "THE SAMPLE CITY", 3, (170, 182, 214))
    return s


def city_skyline(s, base, colour, lit, seed):
    """A row of houses along the bottom of the screen, their windows lit or not."""
    x = -10
    k = seed
    while x < W:
        k = (k * 1103515245 + 12345) & 0x7FFFFFFF
        w = 50 + k % 60
        h = 50 + (k >> 8) % 80
        s.rect(x, base - h, x + w, base, colour)
        for wy in range(base - h + 12, base - 16, 22):
            for wx in range(x + 8, x + w - 12, 18):
                k = (k * 1103515245 + 12345) & 0x7FFFFFFF
                if (k >> 16) % 3:
                    s.rect(wx, wy, wx + 8, wy + 10, lit)
        x += w + 4


def loading_screen(seed, sky_top, sky_bottom, ground, houses, windows, extra=None):
    s = Screen(sky_top, sky_bottom)
    if extra:
        extra(s)
    city_skyline(s, 400, houses, windows, seed)
    s.rect(0, 400, W, H, ground)
    # The game's name small at the top (the upper picture's top eighth is not shown: it starts
    # below it). The mission's name and what it is about are not in the picture: the game
    # writes them over the sky below the name, from the strings of the player's language.
    s.text(None, 66, "BRISVANE", 3, (200, 206, 222), shadow=SHADOW)
    return s


def sun(s):
    s.disc(560, 330, 40, (255, 232, 160))


def moon(s):
    s.disc(110, 230, 26, (232, 236, 250))
    s.disc(122, 222, 24, (24, 30, 64))
    for i in range(40):
        x = (i * 193 + 37) % W
        y = 60 + (i * 71) % 280
        s.rect(x, y, x + 2, y + 2, (220, 224, 255))


def plain_loading():
    rows = []
    k = 12345
    stars = set()
    for _ in range(90):
        k = (k * 1103515245 + 12345) & 0x7FFFFFFF
        stars.add(((k >> 4) % 512, 40 + (k >> 14) % 180))
    for y in range(256):
        base = (18, 26, 58)
        row = []
        for x in range(512):
            c = (210, 214, 240) if (x, y) in stars or (x - 1, y) in stars else base
            row.extend((c[0], c[1], c[2], 255))
        rows.append(row)
    return rows


def load_icon(size=64):
    """A ring of twelve beads fading round it: turned as it is drawn, it spins. The overlay turns
    the picture's texture coordinates, so its corners sample beyond the picture, where it repeats:
    the ring stays within 0.28 of the picture's size from its centre, which no turned corner reaches
    on a neighbouring copy."""
    rows = []
    c = size / 2
    for y in range(size):
        row = []
        for x in range(size):
            best = 0.0
            for i in range(12):
                ang = i * math.pi / 6
                bx, by = c + 13 * math.cos(ang), c + 13 * math.sin(ang)
                d = math.hypot(x + 0.5 - bx, y + 0.5 - by)
                edge = max(0.0, min(1.0, 4.0 - d))
                best = max(best, edge * (0.25 + 0.75 * i / 11))
            row.extend((255, 226, 150, int(255 * best)))
        rows.append(row)
    return rows


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "data/textures"
    boot = os.path.join(folder, "boot")
    os.makedirs(boot, exist_ok=True)
    for language, pages in WARNINGS.items():
        for page, (title, paragraphs, footer) in enumerate(pages):
            stem = "warning_%s_%d" % (language, page + 1)
            save_pair(boot, stem, warning_screen(title, paragraphs, footer, page, stem), 0.0)
    save_pair(boot, "stick", stick_screen(), 0.0)
    save_pair(boot, "logo", logo_screen(), 0.0)
    write_png(os.path.join(boot, "loading.png"), 512, 256, plain_loading())
    # Each skyline's seed is the one its houses were first drawn with.
    save_pair(boot, "loading_errand", loading_screen(
        10 * 7919, (70, 130, 200), (190, 215, 235), (70, 120, 60), (60, 70, 96), (120, 140, 170), sun), 0.125)
    save_pair(boot, "loading_hunt", loading_screen(
        8 * 7919, (200, 120, 60), (240, 200, 140), (90, 100, 60), (70, 50, 50), (255, 210, 120), sun), 0.125)
    save_pair(boot, "loading_stroll", loading_screen(
        12 * 7919, (10, 14, 40), (30, 40, 80), (20, 26, 30), (14, 16, 28), (255, 214, 120), moon), 0.125)
    write_png(os.path.join(folder, "hud", "load_icon.png"), 64, 64, load_icon())


if __name__ == "__main__":
    main()
