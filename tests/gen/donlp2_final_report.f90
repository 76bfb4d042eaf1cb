! donlp2_final_report.f90: the protocol part of the SQP solver's final
! report for the fixture state of o8fin_test.cpp, as gfortran writes it.
!   gfortran -o /tmp/fr tests/gen/donlp2_final_report.f90 && /tmp/fr > tests/data/DONLP2/final_report.txt
program final_report
  implicit none
  integer, parameter :: n = 3, nres = 3, nh = 1, iterno0 = 12
  double precision :: x(n), u(nres), resval(nres), gradresn(nres), info(0:20, 32)
  integer :: nceval(nres), ncgeval(nres), i, r, iterno, nfull, nupd, nreg, nrest
  double precision :: scf, fx, gfn, b2n, upsi, v
  real :: runtime
  character(len=64) :: text
  x = (/1.5d0, -2.25d0, 1.0d-3/)
  u = (/4.0d0, -1.0d0, 0.5d0/)
  resval = (/1.0d-10, 0.5d0, -3.0d-9/)
  gradresn = (/1.0d0, 2.5d0, 1.0d0/)
  nceval = (/5, 6, 7/)
  ncgeval = (/1, 2, 3/)
  scf = 2.0d0; fx = 12.375d0; gfn = 0.125d0; b2n = 1.5d-7; upsi = 2.5d-9
  runtime = 0.75
  info = 0
  do i = 1, iterno0
    info(i, 1) = i; info(i, 2) = 10.0d0 + i; info(i, 3) = scf; info(i, 4) = 0.5d0 * i
    info(i, 5) = 1.0d-3 / i; info(i, 9) = mod(i, 3); info(i, 10) = -1; info(i, 11) = -0.25d0
    info(i, 13) = 10.0d0 * i; info(i, 14) = 100.0d0 * i; info(i, 18) = 1; info(i, 19) = 1
    info(i, 21) = 1.0d0; info(i, 22) = 2; info(i, 27) = 2; info(i, 28) = 0.3d0; info(i, 29) = 1
  end do
  info(4, 10) = 1; info(4, 30) = 2; info(4, 31) = 10; info(4, 32) = 3.5d-4
  info(1, 27) = -1; info(5, 27) = -1
  info(2, 27) = 1; info(2, 29) = 0
  info(3, 27) = 1; info(3, 29) = 0.5d0
  info(10, 14) = 0; info(11, 14) = 0
  u = u / scf
  v = min(0.0d0, minval(u(nh + 1:nres)))
  iterno = iterno0
  nfull = 0; nupd = 0; nreg = 0; nrest = 0
  do i = 1, iterno
    if (info(i, 10) == 1) nfull = nfull + 1
    if (info(i, 27) == 1) nupd = nupd + 1
    if (info(i, 27) == 1 .and. info(i, 29) == 0) nreg = nreg + 1
    if (info(i, 27) == -1) nrest = nrest + 1
  end do
  text = 'KT-CONDITIONS SATISFIED, NO FURTHER CORRECTION COMPUTED'
  write (*, "(/1X,'TERMINATION REASON:'/1X,A62/1X,'EVALUATIONS OF F                   ',I10/1X," // &
    "'EVALUATIONS OF GRAD F              ',I10/1X,'EVALUATIONS OF CONSTRAINTS         ',I10/" // &
    "1X,'EVALUATIONS OF GRADS OF CONSTRAINTS',I10/1X,'FINAL SCALING OF OBJECTIVE         '," // &
    "D14.7/1X,'NORM OF GRAD(F)                    ',D14.7/1X,'LAGRANGIAN VIOLATION          " // &
    "     ',D14.7/1X,'FEASIBILITY VIOLATION              ',D14.7/1X,'DUAL FEASIBILITY VIOLA" // &
    "TION         ',D14.7/1X,'OPTIMIZER RUNTIME SEC''S            ',E14.7)") &
    text, 17, 9, sum(nceval), sum(ncgeval), scf, gfn, b2n, upsi, v, runtime
  write (*, "(//1X,'OPTIMAL VALUE OF F =  ',D21.15)") fx
  write (*, "(/1X,'OPTIMAL SOLUTION  X =  '/(1X,3(D21.15,1X)))") x
  write (*, "(/2X,'MULTIPLIERS ARE RELATIVE TO SCF=1'/2X,'NR.    CONSTRAINT      NORMGRAD " // &
    "(OR 1)   MULTIPLIER'/(1X,I4,1X,3(D15.8,2X)))") (i, resval(i), gradresn(i), u(i), i = 1, nres)
  write (*, "(/1X,'EVALUATIONS OF RESTRICTIONS AND THEIR GRADIENTS'/(5(:,' (',I6,',',I6,')')))") &
    (nceval(i), ncgeval(i), i = 1, nres)
  iterno = iterno - 1
  r = iterno
  do while (info(r, 14) == 0 .and. r > 1)
    r = r - 1
  end do
  write (*, "('LAST ESTIMATE OF CONDITION OF ACTIVE GRADIENTS',E11.4)") info(iterno, 13)
  write (*, "('LAST ESTIMATE OF CONDITION OF APPROX. HESSIAN ',E11.4)") info(r, 14)
  write (*, "('ITERATIVE STEPS TOTAL          ',I5)") iterno
  write (*, "('# OF RESTARTS                  ',I5)") nrest
  write (*, "('# OF FULL REGULAR UPDATES      ',I5)") nreg
  write (*, "('# OF UPDATES                   ',I5)") nupd
  write (*, "('# OF FULL REGULARIZED SQP-STEPS',I5)") nfull
  do i = 1, iterno
    write (*, "(I4,'  FX=',E14.7,' SCF=',E14.7,' PSI=',E14.7,' UPS=',E14.7/4X,' DEL=',E14.7," // &
      "' B20=',E14.7,' B2N=',E14.7,'  NR=',I5,9X/4X,'  SI=',I4,10X,'  U-=',E14.7," // &
      "' C-R=',E14.7,' C-D=',E14.7/4X,'  XN=',E14.7,'  DN=',E14.7,' PHA=',I4,10X," // &
      "'  CL=',I14/4X,' SKM=',E14.7,' SIG=',E14.7,' CF+=',I5,9X,' DIR=',E14.7/4X," // &
      "' DSC=',E14.7,' COS=',E14.7,' VIO=',I5/4X,' UPD=',I5,9X,'  TK=',E14.7," // &
      "' XSI=',E14.7)") int(info(i, 1)), info(i, 2:8), int(info(i, 9)), int(info(i, 10)), &
      info(i, 11), info(i, 13), info(i, 14), info(i, 16), info(i, 17), int(info(i, 18)), &
      int(info(i, 19)), info(i, 20), info(i, 21), int(info(i, 22)), info(i, 23:25), &
      int(info(i, 26)), int(info(i, 27)), info(i, 28), info(i, 29)
    if (info(i, 10) == 1) write (*, "(4X,' QPT=',E14.1,' TQP=',E14.7,' SLA=',E14.7)") info(i, 30:32)
  end do
end program final_report
