# plot_curves.R: sourced after a plot script in the tests, writes the
# category curves the script computed (its list "curves", one matrix per
# item over "theta", a column per category) to curves.csv in the current
# folder: item, category (0-based), z, probability.
rows <- do.call(rbind, lapply(seq_along(curves), function(i) {
  P <- curves[[i]]
  do.call(rbind, lapply(seq_len(ncol(P)), function(k)
    data.frame(item = i, category = k - 1, z = theta, p = P[, k])))
}))
write.csv(rows, "curves.csv", row.names = FALSE)
