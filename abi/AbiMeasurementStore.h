// Writes a measurement of the four-cuff device as a whole: the measurement row, the oscillation
// and transit samples of every cuff, the cfPWV and the patient height, in one transaction of its
// own with one commit. On any error nothing stays behind, and the same profiles can be saved
// again.
//
//     const int meId = SaveAbiMeasurement(database, {al, ar, bl, br}, paId); // throws FbError
#pragma once

#include <array>

class FbDatabase;
class CuffProfile;

// profiles in the order left arm, right arm, left leg, right leg. Each gets the new MeId and
// FPaId = paId. Returns the new me_id; throws FbError after rolling back.
int SaveAbiMeasurement(FbDatabase &database, const std::array<CuffProfile *, 4> &profiles,
                       int paId);
