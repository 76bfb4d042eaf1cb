! case_text_read.f90: what gfortran reads from text data records with a
! one-record and a two-record data format, for the case readers' tests
! (src/data/readdb_test.cpp). Build and run:
!   gfortran -o /tmp/case_text_read case_text_read.f90 && /tmp/case_text_read
! Each case line gives the values as 17 significant digits.
program case_text_read
  implicit none
  character(len=12), parameter :: one(6) = [character(len=12) :: &
    '12345', '1 3 5', '-1+2.', '123', '1234567', '9 8 7']
  character(len=12), parameter :: two(6) = [character(len=12) :: &
    '125 3.5', '  1.5-2345', '-7  1E2', ' 1 2   1.5', '999 0.25', '1.5D0  .5']
  double precision :: row(5)
  integer :: i, ios

  open (10, file='case_text_one.dat', status='replace')
  do i = 1, size(one)
    write (10, '(A)') trim(one(i))
  end do
  close (10)
  open (10, file='case_text_one.dat', status='old')
  do
    row = -1d0
    read (10, '(5F1.0)', iostat=ios) row
    if (ios /= 0) exit
    write (*, '(A,5(1X,ES25.17))') '(5F1.0)', row
  end do
  close (10)

  open (10, file='case_text_two.dat', status='replace')
  do i = 1, size(two)
    write (10, '(A)') trim(two(i))
  end do
  close (10)
  open (10, file='case_text_two.dat', status='old')
  do
    row = -1d0
    read (10, '(F3.1,1X,F4.0/2F5.2,F2.0)', iostat=ios) row
    if (ios /= 0) exit
    write (*, '(A,5(1X,ES25.17))') 'two', row
  end do
  close (10)
end program case_text_read
