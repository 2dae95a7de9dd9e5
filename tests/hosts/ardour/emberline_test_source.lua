ardour {
	["type"]    = "dsp",
	name        = "Emberline Test Source",
	category    = "Utility",
	license     = "GPL-3",
	author      = "Halvex",
	description = [[Two sines whose samples depend only on the transport position, so that every export of a range plays the same input]]
}

local rate = 48000

function dsp_init (sample_rate)
	rate = sample_rate
end

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

function dsp_run (ins, outs, n_samples)
	local position = Session:transport_sample ()
	local samples = {}
	for c = 1, 2 do
		for s = 1, n_samples do
			local n = position + s - 1
			samples[s] = 0.25 * math.sin (2 * math.pi * 440 * n / rate)
			           + 0.1 * math.sin (2 * math.pi * 97 * n / rate + c)
		end
		outs[c]:set_table (samples, n_samples)
	end
end
