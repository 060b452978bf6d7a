#!/usr/bin/python3
"""compare.py REFERENCE OTHER [--max-lag N] [--seconds S] [--shift N]

Lines OTHER up with REFERENCE (the lag with the smallest residual, searched over +-N samples,
default 2000), then prints the lag, the largest sample difference and the residual
20 log10 (rms (other - reference) / rms (reference)) over the whole file and over each second
(-6000 dB where they are equal). --seconds compares only the first S seconds; --shift drops N
leading samples of OTHER first."""
import struct, sys
import numpy as np

def read_wav(path):
    data = open(path, 'rb').read()
    assert data[:4] in (b'RIFF', b'RF64') and data[8:12] == b'WAVE', path
    pos, fmt, frames = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos+4], struct.unpack('<I', data[pos+4:pos+8])[0]
        body = data[pos+8:pos+8+size]
        if cid == b'fmt ':
            tag, ch, rate = struct.unpack('<HHI', body[:8]); bits = struct.unpack('<H', body[14:16])[0]
            if tag == 0xFFFE: tag = struct.unpack('<H', body[24:26])[0]
            fmt = (tag, ch, rate, bits)
        elif cid == b'data':
            tag, ch, rate, bits = fmt
            if tag == 3 and bits == 32: x = np.frombuffer(body, '<f4').astype(np.float64)
            elif tag == 3 and bits == 64: x = np.frombuffer(body, '<f8')
            elif tag == 1 and bits == 16: x = np.frombuffer(body, '<i2') / 32768.0
            elif tag == 1 and bits == 24:
                b = np.frombuffer(body[:len(body)//3*3], np.uint8).reshape(-1, 3).astype(np.int32)
                v = b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16); v = np.where(v >= 1 << 23, v - (1 << 24), v)
                x = v / 8388608.0
            elif tag == 1 and bits == 32: x = np.frombuffer(body, '<i4') / 2147483648.0
            else: raise SystemExit(f'{path}: format {fmt} not read')
            return x[:len(x)//ch*ch].reshape(-1, ch), rate
        pos += 8 + size + (size & 1)
    raise SystemExit(f'{path}: no data')

def db(v): return 20*np.log10(v + 1e-300)

def main():
    args = sys.argv[1:]
    max_lag = 2000; seconds = None; shift = 0
    if '--shift' in args: i = args.index('--shift'); shift = int(args[i+1]); del args[i:i+2]
    if '--max-lag' in args: i = args.index('--max-lag'); max_lag = int(args[i+1]); del args[i:i+2]
    if '--seconds' in args: i = args.index('--seconds'); seconds = float(args[i+1]); del args[i:i+2]
    ref, rate = read_wav(args[0]); other, rate2 = read_wav(args[1])
    other = other[shift:]  # --shift N: OTHER has N more leading samples than REFERENCE
    assert rate == rate2, 'rates differ'
    ch = min(ref.shape[1], other.shape[1]); ref = ref[:, :ch]; other = other[:, :ch]
    if seconds: ref = ref[:int(seconds*rate)]
    n = len(ref)
    best = None
    for lag in range(-max_lag, max_lag + 1):
        # other[t + lag] is compared with ref[t]
        lo = max(0, -lag); hi = min(n, len(other) - lag)
        if hi - lo < n // 2: continue
        d = other[lo+lag:hi+lag] - ref[lo:hi]
        e = float(np.mean(d*d))
        if best is None or e < best[0]: best = (e, lag, lo, hi)
    _, lag, lo, hi = best
    a = ref[lo:hi]; b = other[lo+lag:hi+lag]; d = b - a
    rms = lambda v: float(np.sqrt(np.mean(v*v)))
    print(f'lag {lag} samples; compared {hi-lo} frames from {lo}')
    print(f'max |diff| {np.max(np.abs(d)):.3g}; residual {db(rms(d)/rms(a)):.1f} dB; '
          f'level other/ref {db(rms(b)/rms(a)):+.3f} dB')
    per = []
    for s in range(0, (hi-lo)//rate):
        sa = a[s*rate:(s+1)*rate]; sd = d[s*rate:(s+1)*rate]
        per.append(f'{s}s:{db(rms(sd)/max(rms(sa),1e-30)):.0f}')
    print('per second residual dB: ' + ' '.join(per))

if __name__ == '__main__':
    try:
        main()
    except BrokenPipeError:
        pass
