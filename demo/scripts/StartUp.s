// vnrun demo: the title screen. Every run starts at @@top; a reset (the
// exit question's "return to title") at @@reset.
@@@lib.s

@@reset
\jmp,@@top

@@top
@@title
\sub,@@Setup
\sub,@@HideWindow
\sub,@@ChangeBackground,self,"bg_title.png"
\scp,snd[0]
\?p
\if,ResultInt[0]==0
\l,"bgm.ogg"
\v,255,0
\p,1
\fi
// 2 while the music loops (the end-to-end tests look).
\?p
\cal,TitleMusic=ResultInt[0]
\sub,@@Button,self,b1,220,"はじめから",1
\sub,@@Button,self,b2,290,"つづきから",2
\sub,@@Button,self,b3,360,"おわる",3

@@title_choice
\btn
\sub,@@Chime
\case,ResultBtnInt[0]
\ans,1
\sub,@@HideButtons
\jmp,@@start,"story.s"
\ans,2
\scp,dat
\g,"demo.svd"
\if,ResultInt[0]==1
\sub,@@HideButtons
\cal,Resuming=1
\cal,LoadCount=LoadCount+1
\scp,dat
\l,"demo.svd"
// Only a failed load comes this way.
\cal,Resuming=0
\jmp,@@title
\fi
\jmp,@@title_choice
\ans,3
\scp,sys
\e
\end
\jmp,@@title_choice
