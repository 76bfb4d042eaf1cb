! donlp2_mdru.f90: the SQP solver's matrix print of a 2 x 6 matrix with
! a(i, j) = i + j / 8 - 1.5 in D (first) and G (second) form, as gfortran
! writes it.
!   gfortran -o /tmp/md tests/gen/donlp2_mdru.f90 && /tmp/md > tests/data/DONLP2/mdru.txt
program mdru
  implicit none
  double precision :: a(2, 6)
  character(len=40) :: head
  integer :: i, j, j0, j1, pass
  do j = 1, 6
    do i = 1, 2
      a(i, j) = i + j / 8.0d0 - 1.5d0
    end do
  end do
  head = 'GRADIENTS OF CONSTRAINTS'
  do pass = 1, 2
    write (*, "(/A40)") head
    do j0 = 1, 6, 4
      j1 = min(j0 + 3, 6)
      write (*, "(/'ROW/COLUMN',4(6X,I3,6X))") (j, j = j0, j1)
      do i = 1, 2
        if (pass == 1) write (*, "(3X,I4,3X,4(D14.7,1X))") i, (a(i, j), j = j0, j1)
        if (pass == 2) write (*, "(3X,I4,3X,4(G14.7,1X))") i, (a(i, j), j = j0, j1)
      end do
    end do
  end do
end program mdru
