#pragma once

// The choice list of the MIDI modules' controller pins: "<none>" (-1), then
// each controller number 0 to 127 with its name where it has one.

inline constexpr const wchar_t* CONTROLLER_ENUM_LIST =
    L"<none>=-1,0 - Bank Select,1 - Mod Wheel,2 - Breath,3,4 - Foot pedal,5 - Portamento Time,"
    L"6 - Data Entry Slider,7 - Volume,8 - Balance,9,10 - Pan,11 - Expression,"
    L"12 - Effect 1 Control,13 - Effect 2 Control,14,15,16 - General Purpose Slider,"
    L"17 - General Purpose Slider,18 - General Purpose Slider,19 - General Purpose Slider,20,21,"
    L"22,23,24,25,26,27,28,29,30,31,32,33 - Mod Wheel LSB=33,34 - Breath LSB,35 - LSB,"
    L"36 - Foot LSB,37 - Portamento Time LSB,38 - Data Entry Slider LSB,39 - Volume LSB,"
    L"40 - Balance LSB,41,42 - Pan LSB=42,43 - Expression LSB,44 - Effect 1 LSB,"
    L"45 - Effect 2 LSB,46,47,48 - General Purpose LSB=48,49 - General Purpose LSB,"
    L"50 - General Purpose LSB,51 - General Purpose LSB,52,53,54,55,56,57,58,59,60,61,62,63,"
    L"64 - Hold Pedal=64,65 - Portamento,66 - Sustenuto,67 - Soft pedal,68 - Legato,"
    L"69 - Hold 2 Pedal,70 - Sound Variation,71 - Sound Timbre,72 - Release Time,"
    L"73 - Attack Time,74 - Sound Brightness,75 - Sound Control,76 - Sound Control,"
    L"77 - Sound Control,78 - Sound Control,79 - Sound Control,80 - General Purpose button,"
    L"81 - General Purpose button,82 - General Purpose button,83 - General Purpose button,84,85,"
    L"86,87,88 - Hires Velocity Prefix,89,90,91 - Effects Level,92 - Tremelo Level,"
    L"93 - Chorus Level,94 - Celeste level,95 - phaser level,96 - Data button Increment,"
    L"97 - data button decrement,98 - NRPN LO,98/99 - NRPN HI,100 - RPN LO,100/101 - RPN HI,"
    L"102=102,103,104,105,106,107,108,109,110,111,112,113,114,115,116,117,118,119,"
    L"120 - All sound off,121 - All controllers off,122 - local keybord on/off,"
    L"123 - All notes off,124 - Omni Off,125 - Omni on,126 - Monophonic,127 - Polyphonic";
