# The statistics library's uniform generator, sourced by the reference
# scripts of its regression imputation: x(n) = (46339 x(n-4) + x(n-1)) mod
# M, M = 2^31 - 1, over four words, seeded from the seed's remainder r and
# quotient q by M: w = r + s0 (the starting words s0..s3), word k = w^5 mod
# M with w = word k-1 + s_k (plus 2q, and 1 for a negative seed, at k = 1),
# then 64 draws passed over. One stream serves all imputed cells, in case
# order: seedState(seed), then meanOfDraws(count, pool) per cell.
Mod <- 2147483647
state <- c(7651111, 1234567, 4321410, 5678901)
phase <- 0
draw <- function() {
  p <- phase + 1
  prev <- (phase + 3) %% 4 + 1
  state[p] <<- (46339 * state[p] + state[prev]) %% Mod
  phase <<- (phase + 1) %% 4
  state[p] / Mod
}
# x y mod M, exact in doubles: x split at 2^16, every product below 2^48
mulmod <- function(x, y) {
  high <- floor(x / 65536)
  t <- ((high * y) %% Mod * 65536) %% Mod
  (t + (x - high * 65536) * y) %% Mod
}
fifth <- function(x) { s <- mulmod(x, x); mulmod(mulmod(s, s), x) }
seedState <- function(seed) {
  start <- c(7651111, 1234567, 4321410, 5678901)
  size <- abs(seed)
  r <- size %% Mod
  high <- 2 * (size - r) / Mod + (seed < 0)
  w <- (r + start[1]) %% Mod
  for (k in 1:4) {
    if (k > 1) w <- (w + start[k] + (if (k == 2) high else 0)) %% Mod
    w <- fifth(w)
    state[k] <<- w
  }
  phase <<- 0
  for (k in 1:64) draw()
}
# The mean of count values drawn with replacement.
meanOfDraws <- function(count, values) {
  s <- 0
  for (k in seq_len(count)) s <- s + values[floor(draw() * length(values)) + 1]
  s / count
}
