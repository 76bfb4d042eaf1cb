# Unity builds: each library and each test program is compiled as one file
# that includes all its sources (CMAKE_UNITY_BUILD with no batch limit), so
# that the standard library and GoogleTest headers are read once per target
# instead of once per source. Names local to a source file (static functions,
# anonymous namespaces, file-scope constants and using-directives) then share
# one scope with the other sources of the target: a second definition of such
# a name stops the compile with a redefinition error. The sources below
# define a local name that another source of their target defines too, so
# they are compiled in further unity files of their target, one for each
# entry of the list: the sources of an entry (blank-separated, relative to
# src/) share one file, and no two of them define the same local name. A new
# clash is settled by renaming the local name, or by moving the source to an
# entry (or a new entry) whose sources do not define it.
set(PELLAM_UNITY_GROUPS
    "DONLP2/o8unim.cpp"
    "MCEM/emcem.cpp"
    "analyses/cxem_test.cpp"
    "analyses/expecto.cpp"
    "data/mldata.cpp data/readdb.cpp"
    "diagnostics/itemfit_thissen.cpp diagnostics/msfit.cpp"
    "diagnostics/pscore_output.cpp"
    "diagnostics/q3pair.cpp"
    "estimation/em_cov.cpp estimation/em_m.cpp estimation/em_population.cpp estimation/gmmlirt.cpp"
    "estimation/em_q.cpp estimation/lbfgsb.cpp"
    "factor/facalc.cpp factor/orthsim.cpp factor/poly.cpp"
    "factor/facml.cpp factor/random_start.cpp"
    "factor/facml_test.cpp factor/facrot_test.cpp factor/sdpar_test.cpp"
    "factor/glbiter_test.cpp factor/orthsim_test.cpp"
    "factor/mtfsub_test.cpp factor/qpgen2_test.cpp factor/random_start_test.cpp"
    "input/scanners.cpp input/simsyn.cpp"
    "input/subdif.cpp input/submod.cpp input/subspe.cpp"
    "legacy/loglik.cpp"
    "likelihood/latent_weights_test.cpp"
    "likelihood/pattern_walk.cpp"
    "main/irt_test.cpp"
    "mcmc/mcmcvek2_test.cpp"
    "mcmc/mirtmain_test.cpp"
    "model/item_terms.cpp model/patarg_constraints.cpp"
    "model/pfuncsc.cpp"
    "model/pfuncsc_test.cpp"
    "model/pgrad_test.cpp"
    "model/phessian_test.cpp"
    "model/rcurve.cpp"
    "numerics/dpofa_test.cpp numerics/normal_test.cpp"
    "numerics/invsym_test.cpp"
    "numerics/packsym_test.cpp"
    "numerics/ranlib_deviates.cpp"
    "optim/plqdb1.cpp optim/uncmin_steps.cpp"
    "optim/psqp_test.cpp optim/setulb_test.cpp optim/uncmin_steps_test.cpp"
    "output/irthitemfit.cpp output/irtmcxml2.cpp"
    "output/irthparest.cpp output/irtxml.cpp"
    "output/irthtmlreport_test.cpp"
    "statlib/analyses/correlation.cpp statlib/analyses/glm_report.cpp
     statlib/analyses/missing_data.cpp statlib/analyses/rank_correlation.cpp
     statlib/covariance.cpp statlib/session.cpp statlib/sweep.cpp statlib/xml_writers.cpp"
    "statlib/analyses/crosstab_two.cpp statlib/analyses/glm_setup.cpp"
    "statlib/analyses/descriptive_test.cpp statlib/analyses/missing_em_test.cpp
     statlib/analyses/nonparametric_test.cpp statlib/analyses/ttest_grouped_test.cpp
     statlib/moments_test.cpp"
    "statlib/analyses/factor_analysis.cpp statlib/analyses/glm_steps.cpp
     statlib/analyses/regression.cpp"
    "statlib/analyses/frequency.cpp"
    "statlib/analyses/regression_test.cpp"
    "statlib/analyses/ttest_shared.cpp"
    "statlib/printers_test.cpp")

# pellam_unity_groups(<target>): compiles the sources of TARGET that an entry
# of PELLAM_UNITY_GROUPS names in the unity file of that entry, and the rest
# in the target's main unity file.
function(pellam_unity_groups target)
  if(NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(own "")
  foreach(src IN LISTS sources)
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    list(APPEND own ${src})
  endforeach()
  set(grouped "")
  set(index 0)
  foreach(entry IN LISTS PELLAM_UNITY_GROUPS)
    math(EXPR index "${index} + 1")
    separate_arguments(files UNIX_COMMAND "${entry}")
    foreach(file IN LISTS files)
      set(path ${CMAKE_SOURCE_DIR}/src/${file})
      if(path IN_LIST own)
        set_source_files_properties(${path} PROPERTIES UNITY_GROUP part${index})
        list(APPEND grouped ${path})
      endif()
    endforeach()
  endforeach()
  if(NOT grouped)
    return()
  endif()
  foreach(src IN LISTS own)
    if(NOT src IN_LIST grouped AND src MATCHES "\\.(cpp|cc|cxx)$")
      set_source_files_properties(${src} PROPERTIES UNITY_GROUP main)
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
endfunction()
