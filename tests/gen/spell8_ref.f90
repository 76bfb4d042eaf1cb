! spell8_ref.f90: an independent single-precision run of the built-in EM
! example (two groups, four 2PL items, ten grid points, 25 cycles with the
! first group's mean estimated), writing the same listing as the program.
! Build and run:
!   gfortran -O0 -ffp-contract=off -o spell8_ref spell8_ref.f90
!   ./spell8_ref | awk '/^=== SECOND CALL/ {print; c=0; next}
!     /^ CYCLE=/ {c=$2+0} c==1 || c==25 {print}' \
!     > ../data/estimation/spell8_listing.txt
! Two calls are made, the second continuing from the first one's items, with
! the line '=== SECOND CALL ===' between them; the stored listing keeps, of
! each call, the lines from cycle 1 up to cycle 2 and from cycle 25 to the
! end (the final fit).
program spell8_ref
  implicit none
  real :: zeta(4), lam(4)
  integer, parameter :: ng = 2, nl = 16, nj = 4, nq = 10
  integer :: resp(nl, nj), g, l, j, q, it, cyc
  real :: freq(ng, nl), x(nq), ax(ng, nq), lx(ng, nl, nq), pb(ng, nl)
  real :: rb(ng, nj, nq), ib(ng, nj, nq), si(ng), gof(ng), amean(ng), avar(ng)
  real :: p, d, tot, s1, s2, s3, s4, s5, w, det, dz, dl, muh, pm
  zeta = 0.0
  lam = 1.0
  call example(zeta, lam)
  write (*, '(A)') '=== SECOND CALL ==='
  call example(zeta, lam)
contains
  subroutine example(zeta, lam)
    real, intent(inout) :: zeta(4), lam(4)
    resp(:, 1) = (/0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1/)
    resp(:, 2) = (/0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1/)
    resp(:, 3) = (/0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1/)
    resp(:, 4) = (/0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1/)
    freq(1, :) = (/29., 7., 50., 30., 15., 4., 6., 0., 67., 63., 12., 10., 2., 6., 22., 51./)
    freq(2, :) = (/22., 10., 30., 27., 13., 14., 1., 1., 24., 54., 5., 8., 1., 8., 10., 57./)
    x = (/-4.5, -3.5, -2.5, -1.5, -0.5, 0.5, 1.5, 2.5, 3.5, 4.5/)
    amean = 0.0
    avar = 1.0
    do cyc = 1, 25
      write (*, '(/1X,''CYCLE= '',I3)') cyc
      do g = 1, ng
        tot = 0.0
        do q = 1, nq
          d = x(q) - amean(g)
          ax(g, q) = 0.3989423 * exp(-(0.5 * d * d) / avar(g))
          tot = tot + ax(g, q)
        end do
        ax(g, :) = ax(g, :) / tot
      end do
      write (*, '(/1X,2X,''G'',2X,''Q'',4X,''X(G,Q)'',3X,''AX(G,Q)'')')
      do g = 1, ng
        do q = 1, nq
          write (*, '(1X,2I3,2F10.5)') g, q, x(q), ax(g, q)
        end do
      end do
      write (*, '(/3X,''G'',2X,''J'',2X,''K'',6X,''P(J)'')')
      call likelihoods(.true.)
      write (*, '(/3X,''G'',2X,''L'',3X,''PB(G,L)'')')
      do g = 1, ng
        do l = 1, nl
          write (*, '(1X,2I3,F10.5)') g, l, pb(g, l)
        end do
      end do
      write (*, '(/3X,''G'',2X,''L'',2X,''Q'',1X,''LX(G,L,Q)'')')
      do g = 1, ng
        do l = 1, nl
          do q = 1, nq
            write (*, '(1X,3I3,F10.5)') g, l, q, lx(g, l, q)
          end do
        end do
      end do
      do g = 1, ng
        do j = 1, nj
          write (*, '(/3X,''G'',2X,''J'',2X,''Q'',1X,''RB(G,J,Q)'',1X,''IB(G,J,Q)'')')
          do q = 1, nq
            rb(g, j, q) = 0.0
            ib(g, j, q) = 0.0
            do l = 1, nl
              rb(g, j, q) = rb(g, j, q) + real(resp(l, j)) * freq(g, l) * lx(g, l, q) * ax(g, q) / pb(g, l)
              ib(g, j, q) = ib(g, j, q) + freq(g, l) * lx(g, l, q) * ax(g, q) / pb(g, l)
            end do
            write (*, '(1X,3I3,2F10.5)') g, j, q, rb(g, j, q), ib(g, j, q)
          end do
        end do
      end do
      do j = 1, nj
        write (*, '(/3X,''J'',1X,''IT'',3X,''ZETA(J)'',1X,''LAMBDA(J)'')')
        do it = 1, 10
          s1 = 0.0; s2 = 0.0; s3 = 0.0; s4 = 0.0; s5 = 0.0
          do g = 1, ng
            do q = 1, nq
              if (ib(g, j, q) == 0.0) cycle
              p = 1.0 / (1.0 + exp(-(zeta(j) + lam(j) * x(q))))
              w = p * (1.0 - p)
              s1 = s1 + (rb(g, j, q) - ib(g, j, q) * p)
              s2 = s2 + (rb(g, j, q) - ib(g, j, q) * p) * x(q)
              s3 = s3 - ib(g, j, q) * w
              s4 = s4 - ib(g, j, q) * w * x(q)
              s5 = s5 - ib(g, j, q) * w * x(q) * x(q)
            end do
          end do
          det = s3 * s5 - s4 * s4
          dz = (s5 * s1 - s4 * s2) / det
          dl = (s3 * s2 - s4 * s1) / det
          zeta(j) = zeta(j) - dz
          lam(j) = lam(j) - dl
          write (*, '(1X,2I3,2F10.5)') j, it, zeta(j), lam(j)
          if (abs(dz) <= 0.01 .and. abs(dl) <= 0.01) exit
        end do
      end do
      write (*, '(/3X,''J'',3X,''ZETA(J)'',1X,''LAMBDA(J)'',6X,''B(J)'')')
      do j = 1, nj
        write (*, '(1X,I3,3F10.5)') j, zeta(j), lam(j), -zeta(j) / lam(j)
      end do
      do g = 1, ng
        si(g) = 0.0
        do l = 1, nl
          si(g) = si(g) + freq(g, l)
        end do
      end do
      muh = 0.0
      do l = 1, nl
        pm = 0.0
        do q = 1, nq
          pm = pm + x(q) * lx(1, l, q) * ax(1, q) / pb(1, l)
        end do
        muh = muh + freq(1, l) * pm
      end do
      muh = (1.0 / si(1)) * muh
      write (*, '(/5X,''MUH(1)'')')
      write (*, '(1X,F10.5)') muh
      write (*, '(/7X,''I(1)'')')
      write (*, '(1X,F10.5)') si(1)
      amean(1) = muh
    end do
    call likelihoods(.false.)
    do g = 1, ng
      write (*, '(/3X,''G'',2X,''L'',4X,''R(G,L)'',5X,''SI(G)'',3X,''PB(G,L)'',5X,''SI*PB'')')
      do l = 1, nl
        write (*, '(1X,2I3,4F10.5)') g, l, freq(g, l), si(g), pb(g, l), si(g) * pb(g, l)
      end do
    end do
    write (*, '(/3X,''G'',4X,''GOF(G)'')')
    do g = 1, ng
      gof(g) = 0.0
      do l = 1, nl
        if (freq(g, l) /= 0.0) gof(g) = gof(g) + 2.0 * freq(g, l) * log(freq(g, l) / (si(g) * pb(g, l)))
      end do
      write (*, '(1X,I3,F10.5)') g, gof(g)
    end do
    write (*, '(/1X,''LIKELIHOOD-RATIO GOODNESS-OF-FIT= '',F10.5)') gof(1) + gof(2)
  end subroutine example

    subroutine likelihoods(show)
      logical, intent(in) :: show
      do g = 1, ng
        do l = 1, nl
          pb(g, l) = 0.0
          lx(g, l, :) = 1.0
          do j = 1, nj
            do q = 1, nq
              p = 1.0 / (1.0 + exp(-(zeta(j) + lam(j) * x(q))))
              if (show .and. l == 1) write (*, '(1X,3I3,F10.5)') g, j, q, p
              if (resp(l, j) == 0) p = 1.0 - p
              lx(g, l, q) = lx(g, l, q) * p
            end do
          end do
          do q = 1, nq
            pb(g, l) = pb(g, l) + lx(g, l, q) * ax(g, q)
          end do
        end do
      end do
    end subroutine likelihoods
end program spell8_ref
