// A large game saved and loaded back: 150 image objects, whose records are
// mostly zeros, and 3000 numbers, most of them 0. The saved stream runs to
// hundreds of blocks of long zero runs, packed on several threads where the
// machine has them.
@@reset
@@top
\svar,int,loads
\gvar,int,nums[3000],n
\gvar,str,texts[100]
\gvar,img,pics[150]
\cal,n=0
@@fill
\cal,nums[n*10]=n*13-50
\cal,n=n+1
\if,n<300
\jmp,@@fill
\fi
\cal,texts[0]="first",texts[99]="the last of the texts"
\scp,dat
\s,"large.svd"
// The load comes back here.
\cal,loads=loads+1
\if,loads<2
\cal,nums[2990]=0,nums[1]=7,texts[99]="changed",n=-1
\scp,dat
\l,"large.svd"
\fi
