# Unity builds: each library and each test program is compiled as one file
# that includes all its sources (CMAKE_UNITY_BUILD with no batch limit), so
# that the standard library and GoogleTest headers are read once per target
# instead of once per source. Names local to a source file (static functions,
# anonymous namespaces, file-scope constants and using-directives) then share
# one scope with the other sources of the target: a second definition of such
# a name stops the compile with a redefinition error. The sources below
# define a local name that another source of their target defines too, so
# each is compiled on its own; a new clash is settled by renaming the local
# name or by adding the source here. Paths are relative to src/.
set(PELLAM_COMPILED_APART
    DONLP2/o8unim.cpp
    MCEM/emcem.cpp
    analyses/cxem_test.cpp analyses/expecto.cpp
    data/mldata.cpp data/readdb.cpp
    diagnostics/itemfit_thissen.cpp diagnostics/msfit.cpp diagnostics/pscore_output.cpp
    diagnostics/q3pair.cpp
    estimation/em_cov.cpp estimation/em_m.cpp estimation/em_population.cpp estimation/em_q.cpp
    estimation/gmmlirt.cpp estimation/lbfgsb.cpp
    factor/facalc.cpp factor/facml.cpp factor/facml_test.cpp factor/facrot_test.cpp
    factor/glbiter_test.cpp factor/mtfsub_test.cpp factor/orthsim.cpp factor/orthsim_test.cpp
    factor/poly.cpp factor/polyc_test.cpp factor/qpgen2_test.cpp factor/random_start.cpp
    factor/random_start_test.cpp factor/sdpar_test.cpp
    input/scanners.cpp input/simsyn.cpp input/subdif.cpp input/submod.cpp input/subspe.cpp
    legacy/loglik.cpp
    likelihood/latent_weights_test.cpp likelihood/pattern_walk.cpp
    main/irt_test.cpp main/legacy_run_test.cpp
    mcmc/mcmcvek2_test.cpp mcmc/mirtmain_test.cpp
    model/item_terms.cpp model/patarg_constraints.cpp model/patarg_listing.cpp model/pfuncsc.cpp
    model/pfuncsc_test.cpp model/pgrad_test.cpp model/phessian_test.cpp model/rcurve.cpp
    numerics/dpofa_test.cpp numerics/invsym_test.cpp numerics/normal_test.cpp
    numerics/packsym_test.cpp numerics/ranlib_deviates.cpp
    optim/plqdb1.cpp optim/psqp_test.cpp optim/setulb_test.cpp optim/uncmin_steps.cpp
    optim/uncmin_steps_test.cpp
    output/irthitemfit.cpp output/irthmodels.cpp output/irthparest.cpp
    output/irthtmlreport_test.cpp output/irtmcxml2.cpp output/irtxml.cpp
    statlib/analyses/correlation.cpp statlib/analyses/crosstab_two.cpp
    statlib/analyses/descriptive_test.cpp statlib/analyses/factor_analysis.cpp
    statlib/analyses/frequency.cpp statlib/analyses/glm_report.cpp statlib/analyses/glm_setup.cpp
    statlib/analyses/glm_steps.cpp statlib/analyses/missing_data.cpp
    statlib/analyses/missing_em_test.cpp statlib/analyses/nonparametric_test.cpp
    statlib/analyses/rank_correlation.cpp statlib/analyses/regression.cpp
    statlib/analyses/regression_test.cpp statlib/analyses/ttest_grouped_test.cpp
    statlib/analyses/ttest_shared.cpp statlib/covariance.cpp statlib/covariance_test.cpp
    statlib/moments_test.cpp statlib/printers_test.cpp statlib/probability_test.cpp
    statlib/session.cpp statlib/sweep.cpp statlib/sweep_test.cpp statlib/xml_writers.cpp
    statlib/xml_writers_test.cpp)

# pellam_compile_apart(): marks the sources of the list that lie below the
# calling folder, for the targets defined there.
function(pellam_compile_apart)
  foreach(src IN LISTS PELLAM_COMPILED_APART)
    set(path ${CMAKE_SOURCE_DIR}/src/${src})
    cmake_path(IS_PREFIX CMAKE_CURRENT_SOURCE_DIR ${path} NORMALIZE below)
    if(below AND EXISTS ${path})
      set_source_files_properties(${path} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
