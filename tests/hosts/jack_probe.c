// A JACK client that plays a sine into a program's inputs, listens to its outputs
// and prints both levels, so a test can see audio pass through a real JACK graph.
//
//   emberline-jack-probe SECONDS FREQUENCY_HZ LEVEL_DBFS DEST_PORT... -- SOURCE_PORT...
//
// The sine goes to every DEST_PORT; what arrives from the SOURCE_PORTs is summed
// per channel. After a settling second the levels are measured for SECONDS and
// printed as "sent_db=... received_db=... gain_db=...". The exit status is 0 once
// the measurement ran, whatever the levels.

#include <jack/jack.h>

#include <math.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Main parses the arguments, prepares the shared statics, then activates a client whose process
// callback runs on JACK's own thread. The callback generates the sine, sums squared samples for
// both directions and raises an atomic flag once enough frames are measured. Main polls that flag,
// closes the client and only then turns the sums into decibels. The statics other than the flag
// have no lock, so the order matters: main sets them before activation and reads the sums after
// the client is closed.
enum { maxPorts = 8 };

static jack_port_t* outPorts[maxPorts];
static jack_port_t* inPorts[maxPorts];
static int numOut, numIn;
static double phase, phaseStep, amplitude;
static long long settleFrames, measureFrames, framesSeen;
static double sentSquares, receivedSquares;
static long long measuredFrames;
static atomic_int finished;

static int process (jack_nframes_t frames, void* unused)
{
    (void) unused;
    jack_default_audio_sample_t* outs[maxPorts];
    jack_default_audio_sample_t* ins[maxPorts];

    for (int p = 0; p < numOut; ++p)
        outs[p] = jack_port_get_buffer (outPorts[p], frames);
    for (int p = 0; p < numIn; ++p)
        ins[p] = jack_port_get_buffer (inPorts[p], frames);

    for (jack_nframes_t i = 0; i < frames; ++i)
    {
        const double sample = amplitude * sin (phase);
        // The phase carries over from block to block, so the sine has no jump at block edges;
        // wrapping it keeps the value small and its precision constant in long runs.
        phase = fmod (phase + phaseStep, 2.0 * M_PI);

        for (int p = 0; p < numOut; ++p)
            outs[p][i] = (float) sample;

        // Tested per frame because the window may open inside a block: with 48000 settling frames
        // and blocks of 1024, measuring starts at index 896 of the 47th block.
        if (framesSeen >= settleFrames && measuredFrames < measureFrames)
        {
            sentSquares += sample * sample;
            // Dividing by numIn averages the power over the channels, so two inputs with the same
            // signal read the same as one.
            for (int p = 0; p < numIn; ++p)
                receivedSquares += (double) ins[p][i] * ins[p][i] / numIn;
            ++measuredFrames;
        }
        ++framesSeen;
    }

    if (measuredFrames >= measureFrames)
        atomic_store (&finished, 1);
    return 0;
}

static double toDb (double squares, long long frames)
{
    // Mean square to decibels, hence 10 and not 20. A full-scale sine has a mean square of 0.5 and
    // reads -3.01. The -999 stands in for silence, where log10 would give minus infinity.
    return frames > 0 && squares > 0.0 ? 10.0 * log10 (squares / (double) frames) : -999.0;
}

int main (int argc, char** argv)
{
    if (argc < 6)
    {
        fprintf (stderr, "usage: %s SECONDS FREQUENCY_HZ LEVEL_DBFS DEST_PORT... -- SOURCE_PORT...\n", argv[0]);
        return 2;
    }

    const double seconds = atof (argv[1]);
    const double frequency = atof (argv[2]);
    // The level sets the sine's peak: -6 gives about 0.501, and sent_db then reads about -9.01.
    amplitude = pow (10.0, atof (argv[3]) / 20.0);

    const char* dests[maxPorts];
    const char* sources[maxPorts];
    int numDests = 0, numSources = 0, afterSeparator = 0;

    for (int a = 4; a < argc; ++a)
    {
        if (strcmp (argv[a], "--") == 0)
            afterSeparator = 1;
        else if (afterSeparator && numSources < maxPorts)
            sources[numSources++] = argv[a];
        else if (! afterSeparator && numDests < maxPorts)
            dests[numDests++] = argv[a];
    }

    jack_client_t* client = jack_client_open ("emberline-probe", JackNoStartServer, NULL);
    if (client == NULL)
    {
        fprintf (stderr, "emberline-jack-probe: no JACK server\n");
        return 1;
    }

    const double rate = jack_get_sample_rate (client);
    phaseStep = 2.0 * M_PI * frequency / rate;
    settleFrames = (long long) rate;
    measureFrames = (long long) (seconds * rate);

    // Both counts and all the ports must be in place before activation, as the callback walks
    // these arrays from its first block.
    numOut = numDests;
    numIn = numSources;
    for (int p = 0; p < numOut; ++p)
    {
        char name[32];
        snprintf (name, sizeof name, "out_%d", p + 1);
        outPorts[p] = jack_port_register (client, name, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    }
    for (int p = 0; p < numIn; ++p)
    {
        char name[32];
        snprintf (name, sizeof name, "in_%d", p + 1);
        inPorts[p] = jack_port_register (client, name, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }

    jack_set_process_callback (client, process, NULL);

    if (jack_activate (client) != 0)
    {
        fprintf (stderr, "emberline-jack-probe: cannot activate\n");
        return 1;
    }

    // JACK connects ports only for an active client, so this follows activation. The settling
    // frames are already being counted meanwhile.
    for (int p = 0; p < numOut; ++p)
        if (jack_connect (client, jack_port_name (outPorts[p]), dests[p]) != 0)
        {
            fprintf (stderr, "emberline-jack-probe: cannot connect to %s\n", dests[p]);
            return 1;
        }
    for (int p = 0; p < numIn; ++p)
        if (jack_connect (client, sources[p], jack_port_name (inPorts[p])) != 0)
        {
            fprintf (stderr, "emberline-jack-probe: cannot connect from %s\n", sources[p]);
            return 1;
        }

    // Twice the time the measurement needs, for a dummy server under load.
    const long long waitSteps = (long long) ((seconds + 1.0) * 2.0 * 100.0) + 200;
    for (long long step = 0; step < waitSteps && ! atomic_load (&finished); ++step)
        usleep (10000);

    const int done = atomic_load (&finished);
    jack_deactivate (client);
    jack_client_close (client);

    if (! done)
    {
        fprintf (stderr, "emberline-jack-probe: the server processed too few frames\n");
        return 1;
    }

    const double sentDb = toDb (sentSquares, measuredFrames);
    const double receivedDb = toDb (receivedSquares, measuredFrames);
    printf ("sent_db=%.3f received_db=%.3f gain_db=%.3f\n", sentDb, receivedDb, receivedDb - sentDb);
    return 0;
}
