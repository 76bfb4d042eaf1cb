# The general linear model's figures against R's lm: the Type III table
# (drop1 with sum-to-zero contrasts, as the model codes its factors), the
# error line, log L and AIC (-2 log L + 2p, p the coefficients and sigma).
#   warp      breaks on wool and tension with their interaction (R's
#             warpbreaks), no covariate;
#   warpless  the same without cases 1, 2, 30 and 50 (unbalanced: Type III
#             differs from the sequential table);
#   cars      mpg on factor(cyl) and the covariate wt (R's mtcars).
# Lines "model term df SS F p" and "model logLik value", "model AIC value";
# glm_models_test.cpp holds them in its table.
# Run from the repository root:  Rscript tests/gen/statlib_glm_factors_ref.R
options(contrasts = c("contr.sum", "contr.poly"))
models <- list(
  warp = lm(breaks ~ wool * tension, warpbreaks),
  warpless = lm(breaks ~ wool * tension, warpbreaks[-c(1, 2, 30, 50), ]),
  cars = lm(mpg ~ factor(cyl) + wt, mtcars))
for (name in names(models)) {
  m <- models[[name]]
  d <- drop1(m, . ~ ., test = "F")
  for (term in rownames(d)[-1])
    cat(sprintf("%s %s %d %.4f %.4f %.5f\n", name, term, d[term, "Df"], d[term, "Sum of Sq"],
                d[term, "F value"], d[term, "Pr(>F)"]))
  cat(sprintf("%s Error %d %.4f\n", name, df.residual(m), deviance(m)))
  cat(sprintf("%s logLik %.4f\n%s AIC %.4f\n", name, logLik(m), name, AIC(m)))
}
