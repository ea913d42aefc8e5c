// The skeleton markers a person's carried containers ride on (marker type
// ids of the body and hair models).
#pragma once

constexpr int kMarkerHairGear = 0x29;  // the head: on the body for the head weapon, on the hair for its gear
constexpr int kMarkerBodyFx = 0x23;
constexpr int kMarkerLeftFoot = 0x41;
constexpr int kMarkerRightFoot = 0x42;
constexpr int kMarkerLeftHand = 0x61;
constexpr int kMarkerRightHand = 0x62;
constexpr int kMarkerEyeLeft = 0x81;
constexpr int kMarkerEyeRight = 0x82;
constexpr int kMarkerEyeCenter = 0x83;
constexpr int kMarkerHair = 0x86;
constexpr int kMarkerMouth = 0x89;

// The marker of each weapon place: left hand, right hand, left foot, right
// foot, head.
constexpr int kWeaponMarkers[5] = {kMarkerLeftHand, kMarkerRightHand, kMarkerLeftFoot, kMarkerRightFoot,
                                   kMarkerHairGear};
