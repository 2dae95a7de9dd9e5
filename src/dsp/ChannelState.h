#pragma once

#include "dsp/models/ModelTail.h"
#include "dsp/models/Tape/TapeState.h"
#include "dsp/models/Transformer/TransformerState.h"
#include "dsp/models/Tube/TubeState.h"
#include "dsp/stages/HostRateState.h"

// The oversampled path's memory: each model's state and the tail's, all
// cleared together on every model or oversampling switch. Designs are kept so
// the new configuration fades in with its filters in place.
template <typename... States>
struct OversampledPathState : States...
{
    void clearOversampledPath() noexcept { (States::clear(), ...); }
};

// Everything one channel of the signal path remembers between samples; the
// host-rate stage's part keeps running across switches.
struct ChannelState
    : OversampledPathState<TubeModel::State, TapeModel::State, TransformerModel::State, ModelTail::State>,
      HostRateState
{
    void reset() noexcept { *this = ChannelState(); }
};
