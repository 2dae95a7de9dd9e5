#!/usr/bin/python3
"""Pictures of what Emberline does to the sound, measured on the built plug-in.

Every curve comes from audio rendered through the VST 3 bundle by emberline-render:
this script only writes the test signals, runs the renderer and analyses its output.

    tools/plots/emberline-plots.py [--render build/tools/render/emberline-render]
        [--plugin PATH/Emberline.vst3] [--out docs]
"""

import argparse
import concurrent.futures
import os
import struct
import subprocess
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

MODELS = ["Tube", "Tape", "Transformer", "Transistor"]
COLOURS = ["#d62728", "#ff7f0e", "#2ca02c", "#1f77b4", "#9467bd"]
SETTLE_SECONDS = 0.25  # smoothers and filter ramps after preparation are long done by then

plt.rcParams.update({
    "figure.dpi": 100,
    "savefig.dpi": 100,
    "font.size": 10,
    "axes.grid": True,
    "grid.alpha": 0.3,
    "axes.spines.top": False,
    "axes.spines.right": False,
    "legend.fontsize": 8,
    "legend.frameon": False,
})


# -- WAV files: 32-bit float, mono --------------------------------------------------------

def write_wav(path, samples, rate):
    data = np.asarray(samples, dtype="<f4").tobytes()
    fmt = struct.pack("<HHIIHH", 3, 1, rate, rate * 4, 4, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def read_wav(path):
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        raise RuntimeError(f"{path}: not a WAV file")
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(blob):
        tag, size = blob[pos:pos + 4], struct.unpack("<I", blob[pos + 4:pos + 8])[0]
        body = blob[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif tag == b"data":
            data = body
        pos += 8 + size + (size & 1)
    if fmt is None or data is None or fmt[0] not in (3, 0xFFFE) or fmt[5] != 32:
        raise RuntimeError(f"{path}: expected a 32-bit float WAV file")
    return np.frombuffer(data, dtype="<f4").reshape(-1, fmt[1])[:, 0].astype(np.float64)


# -- Rendering ------------------------------------------------------------------------------

class Renderer:
    def __init__(self, render, plugin, workdir):
        self.render, self.plugin, self.workdir = render, plugin, workdir
        self.count = 0

    def jobs(self, requests):
        """Renders [(input path, {parameter: value})] in parallel; returns the outputs in order."""
        def one(index, request):
            source, settings = request
            out = os.path.join(self.workdir, f"out-{index}.wav")
            cmd = [self.render, "--align"]
            if self.plugin:
                cmd += ["--plugin", self.plugin]
            for key, value in settings.items():
                cmd += ["--set", f"{key}={value}"]
            cmd += [source, out]
            done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            if done.returncode != 0:
                raise RuntimeError(f"{' '.join(cmd)} failed: {done.stderr.strip()}")
            return read_wav(out)

        base = self.count
        self.count += len(requests)
        workers = min(len(requests), os.cpu_count() or 1, 6)
        with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
            return list(pool.map(lambda item: one(base + item[0], item[1]), enumerate(requests)))

    def signal(self, name, samples, rate):
        path = os.path.join(self.workdir, name)
        write_wav(path, samples, rate)
        return path


def base_settings(model, drive, **extra):
    # Everything not named here as the plug-in starts: 4x, tone 0, mix 1, output 0 dB.
    settings = {"type": model, "drive": drive}
    if model == "Tube":
        settings["tubeHarm"] = 1
    settings.update(extra)
    return settings


# -- Analysis -------------------------------------------------------------------------------

def spectrum_db(x, rate):
    """Level of each bin in dBFS for a sine, Blackman-Harris window."""
    n = len(x)
    window = _blackman_harris(n)
    magnitude = np.abs(np.fft.rfft(x * window)) * 2.0 / np.sum(window)
    return np.fft.rfftfreq(n, 1.0 / rate), 20 * np.log10(np.maximum(magnitude, 1e-12))


def _blackman_harris(n):
    k = np.arange(n) * 2 * np.pi / (n - 1)
    return 0.35875 - 0.48829 * np.cos(k) + 0.14128 * np.cos(2 * k) - 0.01168 * np.cos(3 * k)


def rms_db(x):
    return 20 * np.log10(max(np.sqrt(np.mean(x * x)), 1e-12))


def sine(freq, peak_db, seconds, rate):
    t = np.arange(int(seconds * rate)) / rate
    return 10 ** (peak_db / 20) * np.sin(2 * np.pi * freq * t)


def settled(x, rate):
    return x[int(SETTLE_SECONDS * rate):]


# -- The pictures ---------------------------------------------------------------------------

def transfer_curves(r, out):
    # A full-range ramp up and down (a triangle), repeated until the 10 Hz DC blockers
    # have settled: they would take one slow ramp on its own for DC and remove it.
    # At 1 kHz their droop over one ramp is a few per cent, and the highest host rate
    # leaves the steep knees at 30 dB of drive enough samples.
    rate, freq = 768000, 1000
    t = np.arange(int((SETTLE_SECONDS + 0.01) * rate)) / rate
    phase = (t * freq) % 1.0
    ramp = np.where(phase < 0.5, -1 + 4 * phase, 3 - 4 * phase)
    source = r.signal("ramp.wav", ramp, rate)
    drives = [0, 12, 24, 30]
    outputs = r.jobs([(source, base_settings(m, d)) for m in MODELS for d in drives])

    period = rate // freq
    start = len(ramp) - 2 * period
    start -= start % period  # a whole period that starts at -1
    x = ramp[start:start + period + 1]

    fig, axes = plt.subplots(2, 2, figsize=(8, 7), sharex=True, sharey=True)
    for i, (ax, model) in enumerate(zip(axes.flat, MODELS)):
        for j, drive in enumerate(drives):
            y = outputs[i * len(drives) + j][start:start + period + 1]
            ax.plot(x, y, color=COLOURS[j], lw=1.2, label=f"drive {drive} dB")
        ax.plot([-1, 1], [-1, 1], color="grey", lw=0.6, ls=":")
        ax.set_title(model + (" (HARM 1)" if model == "Tube" else ""))
        ax.set_xlim(-1, 1)
        ax.set_ylim(-1.2, 1.2)
    for ax in axes[1]:
        ax.set_xlabel("input (full scale = 1)")
    for ax in axes[:, 0]:
        ax.set_ylabel("output (full scale = 1)")
    axes[0, 0].legend(loc="upper left")
    fig.suptitle("Transfer curves: a 1 kHz full-range ramp up and down, 768 kHz, 4x")
    save(fig, out, "transfer-curves.png")


def harmonic_spectra(r, out):
    rate = 48000
    source = r.signal("sine100.wav", sine(100, -6, SETTLE_SECONDS + 1.0, rate), rate)
    variants = [("Tube, HARM 0", base_settings("Tube", 18, tubeHarm=0)),
                ("Tube, HARM 1", base_settings("Tube", 18, tubeHarm=1)),
                ("Tape", base_settings("Tape", 18)),
                ("Transformer", base_settings("Transformer", 18)),
                ("Transistor", base_settings("Transistor", 18))]
    outputs = r.jobs([(source, s) for _, s in variants])

    fig, axes = plt.subplots(len(variants), 1, figsize=(8, 9), sharex=True, sharey=True)
    for ax, (name, _), y, colour in zip(axes, variants, outputs, COLOURS):
        f, db = spectrum_db(settled(y, rate), rate)
        ax.plot(f, db, color=colour, lw=0.9)
        ax.text(0.99, 0.85, name, transform=ax.transAxes, ha="right", fontweight="bold")
        ax.set_ylim(-140, 0)
        ax.set_yticks([-120, -80, -40, 0])
        ax.set_ylabel("dBFS")
    axes[-1].set_xscale("log")
    axes[-1].set_xlim(50, 20000)
    axes[-1].set_xticks([100, 200, 300, 500, 1000, 2000, 5000, 10000, 20000])
    axes[-1].set_xticklabels(["100", "200", "300", "500", "1k", "2k", "5k", "10k", "20k"])
    axes[-1].set_xlabel("frequency (Hz)")
    fig.suptitle("Harmonics of a 100 Hz sine at -6 dBFS, drive 18 dB, 48 kHz, 4x")
    save(fig, out, "harmonic-spectra.png")


def aliasing(r, out):
    rate, freq = 48000, 7000
    source = r.signal("sine7k.wav", sine(freq, -6, SETTLE_SECONDS + 1.0, rate), rate)
    factors = ["2x", "4x", "8x"]
    outputs = r.jobs([(source, base_settings("Tube", 30, oversampling=o)) for o in factors])
    harmonics = [h * freq for h in range(1, int(rate / 2 / freq) + 1)]

    fig, axes = plt.subplots(len(factors), 1, figsize=(8, 7), sharex=True, sharey=True)
    for ax, name, y, colour in zip(axes, factors, outputs, COLOURS[2:]):
        f, db = spectrum_db(settled(y, rate), rate)
        harmonic = np.zeros_like(f, dtype=bool)
        for h in harmonics:
            harmonic |= np.abs(f - h) <= 30
        ax.plot(f / 1000, np.where(harmonic, -200, db), color=colour, lw=0.9, label="aliasing")
        ax.plot(f / 1000, np.where(harmonic, db, -200), color="grey", lw=0.9, label="7 kHz and its harmonics")
        worst = db[~harmonic].max()
        ax.axhline(worst, color=colour, lw=0.6, ls=":")
        ax.text(0.99, 0.85, f"oversampling {name}: strongest alias {worst:.0f} dBFS", transform=ax.transAxes,
                ha="right", fontweight="bold")
        ax.set_ylim(-160, 0)
        ax.set_ylabel("dBFS")
    axes[0].legend(loc="lower left", ncol=2)
    axes[-1].set_xlim(0, rate / 2000)
    axes[-1].set_xlabel("frequency (kHz)")
    fig.suptitle("Aliasing: a 7 kHz sine at -6 dBFS, Tube (HARM 1) at drive 30 dB, 48 kHz")
    save(fig, out, "aliasing.png")


def tilt_response(r, out):
    # An impulse through the dry path alone (mix 0): what is left is the tilt and the DC blocker.
    rate = 48000
    impulse = np.zeros(int((SETTLE_SECONDS + 1.0) * rate))
    impulse[int(SETTLE_SECONDS * rate)] = 0.5
    source = r.signal("impulse.wav", impulse, rate)
    tones = [-1, -0.5, 0, 0.5, 1]
    outputs = r.jobs([(source, {"mix": 0, "tone": t}) for t in tones])

    fig, ax = plt.subplots(figsize=(8, 4.5))
    for tone, y, colour in zip(tones, outputs, COLOURS):
        h = settled(y, rate) / 0.5
        f = np.fft.rfftfreq(len(h), 1.0 / rate)
        db = 20 * np.log10(np.maximum(np.abs(np.fft.rfft(h)), 1e-12))
        ax.semilogx(f[1:], db[1:], color=colour, lw=1.5, label=f"tone {tone:+g}" if tone else "tone 0")
    ax.set_xlim(20, 20000)
    ax.set_ylim(-6, 6)
    ax.set_xticks([20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000])
    ax.set_xticklabels(["20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k"])
    ax.set_xlabel("frequency (Hz)")
    ax.set_ylabel("gain (dB)")
    ax.legend(loc="upper left", ncol=5)
    ax.set_title("Tilt tone control: frequency response of the dry path (mix 0), 48 kHz")
    save(fig, out, "tilt-response.png")


def level_compensation(r, out):
    rate = 48000
    rng = np.random.default_rng(20)
    n = int((SETTLE_SECONDS + 2.0) * rate)
    spectrum = np.fft.rfft(rng.standard_normal(n))
    f = np.fft.rfftfreq(n, 1.0 / rate)
    band = (f >= 20) & (f <= 20000)
    spectrum[band] /= np.sqrt(f[band])  # pink: equal energy per octave, 20 Hz to 20 kHz
    spectrum[~band] = 0
    pink = np.fft.irfft(spectrum, n)
    levels = [-24, -12]
    sources = []
    for level in levels:
        scaled = pink * 10 ** (level / 20) / np.sqrt(np.mean(pink ** 2))
        sources.append(r.signal(f"pink{-level}.wav", scaled, rate))
    drives = list(range(0, 31, 3))
    requests = [(s, base_settings(m, d)) for s in sources for m in MODELS for d in drives]
    outputs = r.jobs(requests)

    fig, axes = plt.subplots(1, len(levels), figsize=(8, 4.2), sharey=True)
    k = 0
    for ax, level in zip(axes, levels):
        for model, colour in zip(MODELS, COLOURS):
            loudness = [rms_db(settled(outputs[k + i], rate)) for i in range(len(drives))]
            k += len(drives)
            ax.plot(drives, loudness, color=colour, lw=1.5, marker="o", ms=3, label=model)
        ax.plot(drives, [level + d for d in drives], color="grey", lw=0.8, ls="--", label="drive gain alone")
        ax.axhline(level, color="grey", lw=0.6, ls=":")
        ax.set_title(f"pink noise at {level} dBFS RMS")
        ax.set_xlabel("drive (dB)")
        ax.set_xlim(0, 30)
        ax.set_xticks(range(0, 31, 6))
    axes[0].set_ylabel("output level (dBFS RMS)")
    axes[0].set_ylim(-30, 6)
    axes[0].legend(loc="upper left")
    fig.suptitle("Level compensation: output level against drive, pink noise 20 Hz to 20 kHz, 48 kHz, 4x")
    save(fig, out, "level-compensation.png")


def save(fig, out, name):
    fig.tight_layout()
    path = os.path.join(out, name)
    fig.savefig(path, metadata={"Software": None})
    plt.close(fig)
    print(f"wrote {path}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--render", default=os.path.join(root, "build/tools/render/emberline-render"),
                        help="the emberline-render executable (default: the one in build/)")
    parser.add_argument("--plugin", help="the Emberline.vst3 bundle (default: the renderer's own choice)")
    parser.add_argument("--out", default=os.path.join(root, "docs"), help="folder for the PNG files (default docs/)")
    args = parser.parse_args()

    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="emberline-plots-") as workdir:
        r = Renderer(os.path.abspath(args.render), args.plugin and os.path.abspath(args.plugin), workdir)
        for picture in (transfer_curves, harmonic_spectra, aliasing, tilt_response, level_compensation):
            picture(r, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
