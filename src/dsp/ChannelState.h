#pragma once

#include "dsp/models/ModelTail.h"
#include "dsp/models/Tape/TapeState.h"
#include "dsp/models/Transformer/TransformerState.h"
#include "dsp/models/Tube/TubeState.h"
#include "dsp/stages/HostRateState.h"

// Everything one channel of the signal path remembers between samples: each
// model's state and the tail's on the oversampled path, the host-rate stage's
// after it.
struct ChannelState : TubeModel::State, TapeModel::State, TransformerModel::State, ModelTail::State, HostRateState
{
    // On every model or oversampling switch. Designs are kept so the new
    // configuration fades in with its filters in place; the host-rate path keeps running.
    void clearOversampledPath() noexcept
    {
        TubeModel::State::clear();
        TapeModel::State::clear();
        TransformerModel::State::clear();
        ModelTail::State::clear();
    }

    void reset() noexcept { *this = ChannelState(); }
};
