"""A tiny anti-aliased 2D rasteriser and PNG writer (standard library only).

Shapes are signed distance functions in pixels (negative inside); a pixel's coverage is
clamp(0.5 - d, 0, 1), which gives one-sample anti-aliasing good enough for flat artwork.
The canvas keeps premultiplied RGBA floats; `save_png` writes 8-bit RGBA or RGB.
"""

import math
import struct
import zlib


def rgba(c, alpha=None):
    """'#rrggbb', '#rrggbbaa' or a 3/4-tuple of 0..1 floats -> 4-tuple of floats."""
    if isinstance(c, str):
        h = c.lstrip('#')
        v = [int(h[i:i + 2], 16) / 255.0 for i in range(0, len(h), 2)]
        if len(v) == 3:
            v.append(1.0)
        c = tuple(v)
    if len(c) == 3:
        c = (c[0], c[1], c[2], 1.0)
    if alpha is not None:
        c = (c[0], c[1], c[2], c[3] * alpha)
    return c


def mix(a, b, t):
    a, b = rgba(a), rgba(b)
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(4))


# ---------------------------------------------------------------- shapes

class Shape:
    """A signed distance function with a bounding box (x0, y0, x1, y1)."""

    def __init__(self, sdf, bbox):
        self.sdf = sdf
        self.bbox = bbox

    def moved(self, dx, dy):
        f = self.sdf
        x0, y0, x1, y1 = self.bbox
        return Shape(lambda x, y: f(x - dx, y - dy), (x0 + dx, y0 + dy, x1 + dx, y1 + dy))

    def rotated(self, degrees, cx, cy):
        """Turned clockwise on screen (y down) by `degrees` about (cx, cy)."""
        if degrees == 0:
            return self
        a = math.radians(degrees)
        ca, sa = math.cos(a), math.sin(a)
        f = self.sdf

        def g(x, y):
            px, py = x - cx, y - cy
            return f(cx + ca * px + sa * py, cy - sa * px + ca * py)

        x0, y0, x1, y1 = self.bbox
        pts = [(x0, y0), (x1, y0), (x0, y1), (x1, y1)]
        rp = [(cx + ca * (px - cx) - sa * (py - cy), cy + sa * (px - cx) + ca * (py - cy)) for px, py in pts]
        xs = [p[0] for p in rp]
        ys = [p[1] for p in rp]
        return Shape(g, (min(xs), min(ys), max(xs), max(ys)))

    def scaled(self, s, cx, cy):
        f = self.sdf
        x0, y0, x1, y1 = self.bbox
        return Shape(lambda x, y: f(cx + (x - cx) / s, cy + (y - cy) / s) * s,
                     (cx + (x0 - cx) * s, cy + (y0 - cy) * s, cx + (x1 - cx) * s, cy + (y1 - cy) * s))

    def __or__(self, o):
        f, g = self.sdf, o.sdf
        return Shape(lambda x, y: min(f(x, y), g(x, y)), union_box(self.bbox, o.bbox))

    def __and__(self, o):
        f, g = self.sdf, o.sdf
        return Shape(lambda x, y: max(f(x, y), g(x, y)), inter_box(self.bbox, o.bbox))

    def __sub__(self, o):
        f, g = self.sdf, o.sdf
        return Shape(lambda x, y: max(f(x, y), -g(x, y)), self.bbox)

    def outline(self, width):
        f = self.sdf
        h = width / 2.0
        x0, y0, x1, y1 = self.bbox
        return Shape(lambda x, y: abs(f(x, y)) - h, (x0 - h, y0 - h, x1 + h, y1 + h))

    def grown(self, r):
        f = self.sdf
        x0, y0, x1, y1 = self.bbox
        return Shape(lambda x, y: f(x, y) - r, (x0 - r, y0 - r, x1 + r, y1 + r))


def union_box(a, b):
    return (min(a[0], b[0]), min(a[1], b[1]), max(a[2], b[2]), max(a[3], b[3]))


def inter_box(a, b):
    return (max(a[0], b[0]), max(a[1], b[1]), min(a[2], b[2]), min(a[3], b[3]))


def circle(cx, cy, r):
    return Shape(lambda x, y: math.hypot(x - cx, y - cy) - r, (cx - r, cy - r, cx + r, cy + r))


def ellipse(cx, cy, rx, ry):
    irx, iry = 1.0 / rx, 1.0 / ry
    irx2, iry2 = irx * irx, iry * iry
    m = min(rx, ry)

    def f(x, y):
        px, py = x - cx, y - cy
        k0 = math.hypot(px * irx, py * iry)
        k1 = math.hypot(px * irx2, py * iry2)
        if k1 == 0.0:
            return -m
        return k0 * (k0 - 1.0) / k1

    return Shape(f, (cx - rx, cy - ry, cx + rx, cy + ry))


def box(cx, cy, hw, hh, r=0.0):
    """Rounded rectangle centred on (cx, cy) with half sizes hw, hh and corner radius r."""

    def f(x, y):
        qx = abs(x - cx) - hw + r
        qy = abs(y - cy) - hh + r
        ox, oy = max(qx, 0.0), max(qy, 0.0)
        return math.hypot(ox, oy) + min(max(qx, qy), 0.0) - r

    return Shape(f, (cx - hw, cy - hh, cx + hw, cy + hh))


def rect(x0, y0, x1, y1, r=0.0):
    return box((x0 + x1) / 2.0, (y0 + y1) / 2.0, (x1 - x0) / 2.0, (y1 - y0) / 2.0, r)


def capsule(ax, ay, bx, by, r):
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy or 1e-9

    def f(x, y):
        px, py = x - ax, y - ay
        t = max(0.0, min(1.0, (px * dx + py * dy) / ll))
        return math.hypot(px - dx * t, py - dy * t) - r

    return Shape(f, (min(ax, bx) - r, min(ay, by) - r, max(ax, bx) + r, max(ay, by) + r))


def polyline(points, r):
    s = capsule(*points[0], *points[1], r)
    for a, b in zip(points[1:], points[2:]):
        s = s | capsule(*a, *b, r)
    return s


def polygon(points):
    n = len(points)

    def f(x, y):
        d = float('inf')
        inside = False
        j = n - 1
        for i in range(n):
            xi, yi = points[i]
            xj, yj = points[j]
            ex, ey = xj - xi, yj - yi
            wx, wy = x - xi, y - yi
            ll = ex * ex + ey * ey or 1e-9
            t = max(0.0, min(1.0, (wx * ex + wy * ey) / ll))
            d = min(d, math.hypot(wx - ex * t, wy - ey * t))
            if (yi > y) != (yj > y) and x < xi + (y - yi) * ex / (ey or 1e-9):
                inside = not inside
            j = i
        return -d if inside else d

    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return Shape(f, (min(xs), min(ys), max(xs), max(ys)))


def arc(cx, cy, r, a0, a1, width):
    """A stroke along the circle from angle a0 to a1 (degrees, clockwise on screen, 0 = +x),
    with round ends."""
    h = width / 2.0
    a0r, a1r = math.radians(a0), math.radians(a1)
    span = (a1r - a0r) % (2 * math.pi)
    mid = a0r + span / 2.0
    ends = [(cx + r * math.cos(a0r), cy + r * math.sin(a0r)), (cx + r * math.cos(a1r), cy + r * math.sin(a1r))]

    def f(x, y):
        px, py = x - cx, y - cy
        ang = math.atan2(py, px)
        rel = (ang - mid + math.pi) % (2 * math.pi) - math.pi
        if abs(rel) <= span / 2.0:
            return abs(math.hypot(px, py) - r) - h
        return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - h

    return Shape(f, (cx - r - h, cy - r - h, cx + r + h, cy + r + h))


def half_plane(nx, ny, c):
    """Inside where nx*x + ny*y < c (n need not be unit)."""
    ln = math.hypot(nx, ny)
    nx, ny, c = nx / ln, ny / ln, c / ln
    return Shape(lambda x, y: nx * x + ny * y - c, (-1e6, -1e6, 1e6, 1e6))


def star(cx, cy, r_out, r_in, points=5, rotation=-90.0):
    pts = []
    for i in range(points * 2):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rotation + i * 180.0 / points)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return polygon(pts)


# ---------------------------------------------------------------- paints

def linear(x0, y0, x1, y1, stops):
    """A gradient along the line from (x0, y0) to (x1, y1); stops: [(t, colour), ...]."""
    stops = [(t, rgba(c)) for t, c in stops]
    dx, dy = x1 - x0, y1 - y0
    ll = dx * dx + dy * dy or 1e-9

    def paint(x, y):
        t = ((x - x0) * dx + (y - y0) * dy) / ll
        return ramp(stops, t)

    return paint


def radial(cx, cy, r, stops):
    stops = [(t, rgba(c)) for t, c in stops]

    def paint(x, y):
        return ramp(stops, math.hypot(x - cx, y - cy) / r)

    return paint


def ramp(stops, t):
    if t <= stops[0][0]:
        return stops[0][1]
    for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
        if t <= t1:
            k = (t - t0) / ((t1 - t0) or 1e-9)
            return tuple(c0[i] + (c1[i] - c0[i]) * k for i in range(4))
    return stops[-1][1]


# ---------------------------------------------------------------- canvas

class Canvas:
    def __init__(self, w, h, color=(0, 0, 0, 0)):
        self.w, self.h = w, h
        r, g, b, a = rgba(color)
        n = w * h
        self.r = [r * a] * n
        self.g = [g * a] * n
        self.b = [b * a] * n
        self.a = [a] * n

    def copy(self):
        c = Canvas.__new__(Canvas)
        c.w, c.h = self.w, self.h
        c.r, c.g, c.b, c.a = self.r[:], self.g[:], self.b[:], self.a[:]
        return c

    def fill(self, shape, paint, opacity=1.0):
        """Paints `shape` with a colour or a paint function (x, y) -> colour."""
        x0, y0, x1, y1 = shape.bbox
        x0 = max(0, int(math.floor(x0)) - 1)
        y0 = max(0, int(math.floor(y0)) - 1)
        x1 = min(self.w, int(math.ceil(x1)) + 2)
        y1 = min(self.h, int(math.ceil(y1)) + 2)
        f = shape.sdf
        const = None if callable(paint) else rgba(paint)
        R, G, B, A, w = self.r, self.g, self.b, self.a, self.w
        for y in range(y0, y1):
            py = y + 0.5
            row = y * w
            for x in range(x0, x1):
                d = f(x + 0.5, py)
                if d >= 0.5:
                    continue
                cov = 1.0 if d <= -0.5 else 0.5 - d
                cr, cg, cb, ca = const if const else paint(x + 0.5, py)
                k = ca * cov * opacity
                if k <= 0.0:
                    continue
                i = row + x
                inv = 1.0 - k
                R[i] = cr * k + R[i] * inv
                G[i] = cg * k + G[i] * inv
                B[i] = cb * k + B[i] * inv
                A[i] = k + A[i] * inv

    def paint_all(self, paint):
        """Covers the whole canvas with an opaque paint function (backgrounds)."""
        for y in range(self.h):
            row = y * self.w
            for x in range(self.w):
                cr, cg, cb, ca = paint(x + 0.5, y + 0.5)
                i = row + x
                self.r[i], self.g[i], self.b[i], self.a[i] = cr * ca, cg * ca, cb * ca, ca

    def mask(self, shape):
        """Keeps only what lies inside `shape` (alpha multiplied by its coverage)."""
        f = shape.sdf
        for y in range(self.h):
            row = y * self.w
            for x in range(self.w):
                d = f(x + 0.5, y + 0.5)
                if d <= -0.5:
                    continue
                cov = 0.0 if d >= 0.5 else 0.5 - d
                i = row + x
                self.r[i] *= cov
                self.g[i] *= cov
                self.b[i] *= cov
                self.a[i] *= cov

    def save_png(self, path, alpha=True):
        rows = []
        w = self.w
        R, G, B, A = self.r, self.g, self.b, self.a
        for y in range(self.h):
            row = bytearray()
            for i in range(y * w, y * w + w):
                a = A[i]
                if a > 1e-6:
                    r, g, b = R[i] / a, G[i] / a, B[i] / a
                else:
                    r = g = b = 0.0
                px = (r, g, b, a) if alpha else (r, g, b)
                for v in px:
                    row.append(min(255, max(0, int(v * 255.0 + 0.5))))
            rows.append(bytes(row))
        write_png(path, w, self.h, rows, 4 if alpha else 3)


def _filter_rows(rows, bpp):
    """PNG filtering: per row the filter (none, sub, up) whose output sums smallest."""
    out = bytearray()
    prev = bytes(len(rows[0]))
    for row in rows:
        n = len(row)
        sub = bytes((row[i] - (row[i - bpp] if i >= bpp else 0)) & 0xFF for i in range(n))
        up = bytes((row[i] - prev[i]) & 0xFF for i in range(n))
        best = None
        for ftype, data in ((0, row), (1, sub), (2, up)):
            score = sum(v if v < 128 else 256 - v for v in data)
            if best is None or score < best[0]:
                best = (score, ftype, data)
        out.append(best[1])
        out += best[2]
        prev = row
    return bytes(out)


def write_png(path, w, h, rows, channels):
    def chunk(tag, data):
        c = tag + data
        return struct.pack('>I', len(data)) + c + struct.pack('>I', zlib.crc32(c) & 0xFFFFFFFF)

    color_type = 6 if channels == 4 else 2
    ihdr = struct.pack('>IIBBBBB', w, h, 8, color_type, 0, 0, 0)
    data = zlib.compress(_filter_rows(rows, channels), 9)
    with open(path, 'wb') as fh:
        fh.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', data) + chunk(b'IEND', b''))
