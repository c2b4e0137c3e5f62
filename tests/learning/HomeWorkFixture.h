#pragma once

#include "learning/model/HomeWorkParam.h"

namespace kelo::testing {

// A handed-in homework of course 7001 in class 101, with names that need encoding.
inline learning::HomeWorkParam handedInHomework(int aiStatus)
{
    learning::HomeWorkParam p;
    p.courseId = 7001;
    p.attendClassId = 88;
    p.aiStatus = aiStatus;
    p.classStudentId = 5101;
    p.isTikuAttend = 1;
    p.skuId = 3;
    p.testPaperId = "tp9";
    p.doTestPaperId = "dp5";
    p.doTestPaperStatus = 100;
    p.cs = "cs101";
    p.examPoints = "12,13";
    p.chapterId = 31;
    p.chapterName = "第一章";
    p.courseName = "总论 & 习题";
    p.classId = 101;
    return p;
}

} // namespace kelo::testing
