// vnrun demo: the ending, then back to the title.
@@@lib.s

@@ending
\cal,EndingsSeen=EndingsSeen+1
\cal,LastRoute=Route
\sub,@@Speaker,self,""
\scp,win
\t,{――おしまい。遊んでくれてありがとう！}
\sub,@@Page
\sub,@@HideWindow
\scp,chara
\a,0,600
\scp,snd[0]
\v,0,1000
\wait,1000
\scp,snd[0]
\s
\scp,chara
\d,1
\jmp,@@title,"StartUp.s"
