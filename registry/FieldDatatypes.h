#pragma once

// Datatypes and sizes of the fields of a parameter (its value and the properties stored
// beside it). Constant data: module descriptions are read with it before main.

#include <cstdint>

#include "foundation/ParameterFieldType.h"

/// The datatype code (EPlugDataType) a parameter field always has; -1 for Value, for fields whose datatype is the
/// parameter's own (RangeMinimum, RangeMaximum, Default), for unused ids and outside 0 to 54.
int32_t getFieldDatatype(ParameterFieldType field);

/// The fixed byte size of a field's raw form; -1 where the size varies or is the parameter's own (Value, the range,
/// Default), for texts, unused ids and outside 0 to 54. FileExtension alone has size 0.
int32_t getFieldSize(ParameterFieldType field);
