// pfuncaq.h: the adaptive-quadrature forms of PFUNC and PGRAD, which take the
// latent trait as a vector of FACTORS values instead of a node-number vector.
//
// PFUNCAQ returns what PFUNC would return if QNODE(G(d)) equalled THETA(d) for
// every d (through prob_guard); PGRADAQ what PGRAD would return (the
// unguarded formula's derivative). QNODE is not read; THETA is used as it
// stands. With THETA set to the nodes of a node-number vector both give bit
// for bit the values of PFUNC and PGRAD.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

double PFUNCAQ(int32_t row, std::span<const double> X, int32_t cat, std::span<const double> theta);
double PGRADAQ(int32_t row, int32_t s, std::span<const double> X, int32_t cat,
               std::span<const double> theta);

}  // namespace pellam
