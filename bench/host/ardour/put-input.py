#!/usr/bin/python3
"""put-input.py SESSION_DIR DRUMS.wav INPUT.wav: writes INPUT.wav (1 s of silence, the drums, 0.5 s
of silence; stereo 32-bit float), puts its channels into the session's recorded region (the two
mono files, padded with silence to the recorded length) and turns the region's and the
transport's fades off, so that the track plays the input sample for sample."""
import glob, os, re, struct, sys
import numpy as np
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare import read_wav

def write_wav(path, x, rate):
    x = x.reshape(len(x), -1); channels = x.shape[1]
    body = x.astype('<f4').tobytes()
    header = (b'RIFF' + struct.pack('<I', 36 + len(body)) + b'WAVEfmt '
              + struct.pack('<IHHIIHH', 16, 3, channels, rate, rate * 4 * channels, 4 * channels, 32)
              + b'data' + struct.pack('<I', len(body)))
    open(path, 'wb').write(header + body)

session, drums_path, input_path = sys.argv[1:4]
drums, rate = read_wav(drums_path)
x = np.concatenate([np.zeros((rate, 2)), drums[:, :2], np.zeros((rate // 2, 2))])
write_wav(input_path, x, rate)
for side, channel in (('L', 0), ('R', 1)):
    (path,) = glob.glob(f'{session}/interchange/*/audiofiles/*%{side}.wav')
    recorded, _ = read_wav(path)
    if len(recorded) < len(x):
        sys.exit(f'put-input.py: the recorded region ({len(recorded)} frames) is shorter than the input')
    y = np.zeros(len(recorded)); y[:len(x)] = x[:, channel]
    write_wav(path, y, rate)
(xml,) = glob.glob(f'{session}/*.ardour')
text = open(xml).read()
text = re.sub(r'fade-(in|out)-active="1"', r'fade-\1-active="0"', text)
text = re.sub(r'name="use-(region|transport)-fades" value="1"', r'name="use-\1-fades" value="0"', text)
open(xml, 'w').write(text)
