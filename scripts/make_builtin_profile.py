#!/usr/bin/env python3
"""Writes resources/profile_70s_soul.json: the built-in profile with its exact
32-bit bit patterns beside the decimal values."""
import json, struct, sys, pathlib

BAND_BITS = [1103626240, 1107034112, 1109312143, 1112014848, 1115422720, 1117699441,
             1120403456, 1123810017, 1126088049, 1128792064, 1132198625, 1134476657,
             1137180672, 1140587561, 1142865265, 1145569280, 1148976169, 1151253873,
             1153957888, 1157364695, 1159642481, 1162346496, 1165753344, 1168031089,
             1170735104, 1174141932, 1176419707, 1179123712]
TARGET_DB = [-15.7176, -10.3481, -2.8332, 5.096, 10.0623, 11.1047, 10.167, 9.3858, 7.8563,
             5.9343, 4.4871, 4.7921, 3.9917, 3.6948, 4.2042, 2.3331, 0.8006, -0.9204,
             -3.5417, -6.1722, -8.0182, -11.5855, -15.0956, -18.8794, -20.4879, -23.3532,
             -27.5814, -34.3041]
TARGET_WIDTH = [0.5631, 0.4892, 0.2174, 0.1342, 0.1047, 0.1052, 0.1107, 0.125, 0.1421,
                0.1962, 0.2547, 0.3264, 0.2988, 0.3052, 0.2965, 0.3045, 0.2946, 0.3108,
                0.3106, 0.3236, 0.3733, 0.3797, 0.4024, 0.4427, 0.4629, 0.5552, 0.6416,
                0.722]

def bits_of(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]

def float_of(bits):
    return struct.unpack("<f", struct.pack("<I", bits))[0]

def main():
    out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "resources/profile_70s_soul.json")
    profile = {
        "format": 1,
        "id": "70s-soul",
        "name": "70s SOUL",
        "records": 15,
        "bands": 28,
        "bandHz": [round(float_of(b), 2) for b in BAND_BITS],
        "bandHzBits": BAND_BITS,
        "targetDb": TARGET_DB,
        "targetDbBits": [bits_of(v) for v in TARGET_DB],
        "targetWidth": TARGET_WIDTH,
        "targetWidthBits": [bits_of(v) for v in TARGET_WIDTH],
    }
    out.write_text(json.dumps(profile, indent=2) + "\n")

if __name__ == "__main__":
    main()
