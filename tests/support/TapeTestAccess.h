/*
 * Forwards private state of the tape stage through thin wrappers that keep no copies, so each
 * result is the value at the moment of the call. A test can walk down from a bank to the model at
 * an index, from there to one channel's hysteresis, and wrap that in an inspector. Two of these
 * steps hand out mutable references, so a caller can also change what it reaches.
 */
#pragma once

// Read access to the tape stage's internals for the tests, granted by friendship so the
// classes keep only their callers' interface public.

#include "dsp/Hysteresis.h"
#include "dsp/TapeMachineBank.h"
#include "dsp/TapeMachineModel.h"

// Holds a reference, not a copy, so the inspected object must outlive the inspector. One inspector
// can be read before and after a change to see both values.
class HysteresisInspector
{
public:
    explicit HysteresisInspector (const Hysteresis& h) : hysteresis (h) {}

    int N_iter() const { return hysteresis.N_iter; }
    double fs() const { return hysteresis.fs; }
    double T_2() const { return hysteresis.T_2; }
    double M_s() const { return hysteresis.M_s; }
    double a() const { return hysteresis.a; }
    double alpha() const { return hysteresis.alpha; }
    double k() const { return hysteresis.k; }
    double c() const { return hysteresis.c; }
    double oneMinusC() const { return hysteresis.oneMinusC; }
    double alphaMsOverA() const { return hysteresis.alphaMsOverA; }
    double cMsOverA() const { return hysteresis.cMsOverA; }
    double alphaCMsOverA() const { return hysteresis.alphaCMsOverA; }
    double alphaCMsOverASq() const { return hysteresis.alphaCMsOverASq; }
    double alphaSqCMsOverASq() const { return hysteresis.alphaSqCMsOverASq; }
    double Q() const { return hysteresis.Q; }
    double M_diff() const { return hysteresis.M_diff; }
    double L_prime() const { return hysteresis.L_prime; }
    double k1() const { return hysteresis.k1; }
    double f1_denom() const { return hysteresis.f1_denom; }
    double f3() const { return hysteresis.f3; }
    double cothQ() const { return hysteresis.cothQ; }
    bool smallQ() const { return hysteresis.smallQ; }

private:
    const Hysteresis& hysteresis;
};

struct TapeMachineModelTestAccess
{
    // The cast does no range check: the channel must be zero or more and have an instance.
    static Hysteresis& hysteresis (TapeMachineModel& m, int channel) { return m.hysteresis[(size_t) channel]; }
    static float preGain (const TapeMachineModel& m) { return m.preGain; }
    static float postGain (const TapeMachineModel& m) { return m.postGain; }
    static int oversamplingRatio (const TapeMachineModel& m) { return m.oversamplingRatio; }
    static int appliedOversamplingIndex (const TapeMachineModel& m) { return m.appliedOversamplingIndex; }
    static int currentIRSize (const TapeMachineModel& m) { return m.convolution.getCurrentIRSize(); }

    /** The model's per-sample hysteresis loop on its own, for the benchmarks. */
    static void runHysteresis (std::array<Hysteresis, TapeMachineModel::maxChannels>& instances,
                               const juce::dsp::AudioBlock<float>& up, int numChannels)
    {
        // Works on the caller's own array, so a benchmark needs no model around it.
        TapeMachineModel::runHysteresis (instances, up, numChannels);
    }
};

struct TapeMachineBankTestAccess
{
    // Dereferences the table's entry, so the index must be in range and the entry must already
    // point at a model.
    static TapeMachineModel& model (TapeMachineBank& b, int index) { return *b.modelTable[(size_t) index]; }
    static int selectedIndex (const TapeMachineBank& b) { return b.selectedIndex; }
    static int previousIndex (const TapeMachineBank& b) { return b.previousIndex; }
};
