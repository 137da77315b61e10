#!/usr/bin/env python3
"""Build ok.grd, the synthetic gravity grid of the Oklahoma Gravity sample.

The grid is teaching data, not a survey: a smooth Bouguer-style field in
mGal whose large features sit roughly where the real ones are, so that the
map reads like a gravity map of Oklahoma.

    regional trend   about -108 mGal in the Panhandle rising to about -10 mGal
                     at the Arkansas line (the crust thickens and the land
                     rises to the west)
    Wichita uplift   +45 mGal ridge striking west-north-west through the
                     Wichita Mountains
    Anadarko basin   -38 mGal trough just north-east of the uplift
    Arbuckle uplift  +30 mGal high over the Arbuckle Mountains
    Ardmore basin    -28 mGal low south of the Arbuckles
    Nemaha ridge     +14 mGal north-south high in north-central Oklahoma
    Ouachita front   -22 mGal low along the front in the south-east
    texture          a few sines of about 2 mGal for contour character

Every term is deterministic, so running this again gives the same grid.

Usage (needs only Python 3 and the "gmt" program of GMT 6):

    python3 make_ok_grid.py            writes ok.grd beside this script

The grid spans 103W-94W, 33.5N-37.2N at 0.05 degree spacing (181 x 75
nodes). It is written as netCDF-3 classic, which GMT 4 reads as well.
"""

import math
import os
import shutil
import subprocess
import sys
import tempfile

WEST, EAST, SOUTH, NORTH = -103.0, -94.0, 33.5, 37.2
STEP = 0.05

# (centre lon, centre lat, amplitude mGal, half-length deg, half-width deg,
#  strike in degrees counter-clockwise from east)
BODIES = [
    (-98.75, 34.85, 45.0, 1.30, 0.22, 18.0),   # Wichita uplift
    (-98.95, 35.40, -38.0, 1.50, 0.42, 18.0),  # Anadarko basin
    (-96.95, 34.45, 30.0, 0.45, 0.18, 15.0),   # Arbuckle uplift
    (-97.25, 34.15, -28.0, 0.45, 0.14, 20.0),  # Ardmore basin
    (-97.15, 36.20, 14.0, 0.95, 0.16, 85.0),   # Nemaha ridge
    (-95.30, 34.55, -22.0, 1.20, 0.30, 5.0),   # Ouachita front
]


def regional(lon):
    """West-to-east rise of the Bouguer level, mGal."""
    fraction = (lon - WEST) / (EAST - WEST)
    return -108.0 + 98.0 * fraction ** 0.9


def body(lon, lat, centre_lon, centre_lat, amplitude, length, width, strike):
    """An elongated Gaussian anomaly, using kilometre-like axes."""
    dx = (lon - centre_lon) * math.cos(math.radians(centre_lat))
    dy = lat - centre_lat
    angle = math.radians(strike)
    along = dx * math.cos(angle) + dy * math.sin(angle)
    across = -dx * math.sin(angle) + dy * math.cos(angle)
    return amplitude * math.exp(-0.5 * ((along / length) ** 2 + (across / width) ** 2))


def texture(lon, lat):
    return (1.2 * math.sin(3.1 * lon + 1.7 * lat)
            + 0.8 * math.sin(5.3 * lat - 2.2 * lon + 0.6)
            + 0.5 * math.sin(7.9 * lon + 0.4))


def gravity(lon, lat):
    value = regional(lon) + texture(lon, lat)
    for parameters in BODIES:
        value += body(lon, lat, *parameters)
    return value


def nodes():
    columns = round((EAST - WEST) / STEP) + 1
    rows = round((NORTH - SOUTH) / STEP) + 1
    for row in range(rows):
        lat = SOUTH + row * STEP
        for column in range(columns):
            lon = WEST + column * STEP
            yield f"{lon:.2f} {lat:.2f} {gravity(lon, lat):.2f}\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    table = "".join(nodes())
    # GMT leaves a gmt.history file in its working folder; working in a
    # scratch folder keeps the sample folder clean.
    with tempfile.TemporaryDirectory() as scratch:
        command = [
            "gmt", "xyz2grd",
            f"-R{WEST:g}/{EAST:g}/{SOUTH:g}/{NORTH:g}", f"-I{STEP:g}",
            "-Gok.grd",
            "-D+xlongitude+ylatitude+zmGal"
            "+tSynthetic Bouguer anomaly, Oklahoma (teaching data)",
            "--IO_NC4_CHUNK_SIZE=classic",
        ]
        subprocess.run(command, input=table, text=True, cwd=scratch, check=True)
        shutil.move(os.path.join(scratch, "ok.grd"), os.path.join(here, "ok.grd"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
